#include "terminal/pty/scrollback.hpp"

#include "terminal/reading.hpp"

namespace velnor::terminal {

void Scrollback::update(const auto& change) {
  std::function<void()> wake;
  bool made_room = false;
  {
    const auto state = state_.lock();
    const auto subscriber = state->subscriber;
    const bool was_full = state->unread >= kMaxUnread;
    change(*state);
    const bool replaced = state->subscriber != subscriber;
    if (replaced) state->unread = 0;
    if (replaced || state->unread > 0 || state->exit) wake.swap(state->on_ready);
    made_room = was_full && state->unread < kMaxUnread;
  }
  if (wake) wake();
  if (made_room) on_room_();
}

void Scrollback::append(std::string_view bytes) {
  update([&](State& state) {
    state.bytes.append(bytes);
    if (state.subscriber) state.unread = std::min(state.unread + bytes.size(), kCapacity);
  });
}

void Scrollback::finish(Exit exit) {
  update([&](State& state) { state.exit = exit; });
}

void Scrollback::unsubscribe() {
  update([](State& state) { state.subscriber.reset(); });
}

TerminalOutput::TerminalOutput(std::shared_ptr<Scrollback> scrollback) : scrollback_(std::move(scrollback)) {
  scrollback_->update([&](Scrollback::State& state) { state.subscriber = ticket_ = ++state.last_ticket; });
}

TerminalOutput::~TerminalOutput() {
  if (!scrollback_) return;
  scrollback_->update([&](Scrollback::State& state) {
    if (state.subscriber != ticket_) return;
    state.subscriber.reset();
    state.on_ready = nullptr;
  });
}

std::string TerminalOutput::take_replay() {
  std::string replay;
  scrollback_->update([&](Scrollback::State& state) {
    replay = state.bytes.view();
    if (state.subscriber == ticket_) state.unread = 0;
  });
  return replay;
}

std::optional<TerminalEvent> TerminalOutput::try_recv() {
  std::optional<TerminalEvent> event;
  scrollback_->update([&](Scrollback::State& state) {
    if (state.subscriber != ticket_) {
      event = Unsubscribed{};
    } else if (state.unread > 0) {
      const std::string_view chunk = state.bytes.last(state.unread).substr(0, kChunkBytes);
      state.unread -= chunk.size();
      event = Output{std::string(chunk)};
    } else if (state.exit) {
      event = *state.exit;
    }
  });
  return event;
}

void TerminalOutput::when_ready(std::function<void()> wake) {
  bool subscribed = false;
  scrollback_->update([&](Scrollback::State& state) {
    subscribed = state.subscriber == ticket_;
    if (subscribed) state.on_ready = wake;
  });
  if (!subscribed) wake();
}

}  // namespace velnor::terminal
