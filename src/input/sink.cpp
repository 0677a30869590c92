#include "input/sink.hpp"

#include <future>

#include "input/inject/keys.hpp"
#include "input/inject/pointer.hpp"
#include "input/inject/scroll.hpp"

namespace velnor::input {
namespace {

constexpr Duration kBacklogGrace = 3s;

}  // namespace

/// All the state of injection. Until the sink goes, only the input thread touches it.
struct InputSink::InputController {
  InputController(platform::InputDevices& system, const ax::Desktop& desktop)
      : devices(system), pointer(devices, desktop), keyboard(devices, desktop), scroller(devices, desktop) {}

  Devices devices;
  Pointer pointer;
  Keyboard keyboard;
  Scroller scroller;
};

InputSink::InputSink(platform::InputDevices& devices, const ax::Desktop& desktop)
    : controller_(std::make_unique<InputController>(devices, desktop)) {}

InputSink::~InputSink() {
  if (!used_) return;
  std::promise<void> drained;
  const auto all_done = drained.get_future();
  thread_.post([drained = std::move(drained)]() mutable { drained.set_value(); });
  // Nobody could stop the backlog of a client that has left.
  all_done.wait_for(kBacklogGrace);
  discard_pending();
}

void InputSink::pointer(std::string source, protocol::PointerSample sample) {
  send([source = std::move(source), sample = std::move(sample)](InputController& controller) {
    controller.pointer.handle(source, sample);
  });
}

void InputSink::scroll(std::string source, protocol::client::Scroll scroll) {
  send([source = std::move(source), scroll = std::move(scroll)](InputController& controller) {
    controller.scroller.scroll(source, scroll);
  });
}

void InputSink::zoom(std::string source, protocol::client::Zoom zoom) {
  send([source = std::move(source), zoom](InputController& controller) { controller.scroller.zoom(source, zoom); });
}

void InputSink::key(protocol::client::Key key, std::optional<std::string> source) {
  send([key = std::move(key), source = std::move(source)](InputController& controller) {
    controller.keyboard.key(key, source);
  });
}

void InputSink::text(std::string text, std::optional<std::string> source) {
  send([text = std::move(text), source = std::move(source), stop = pending_.get_token()](InputController& controller) {
    controller.keyboard.text(text, source, stop);
  });
}

void InputSink::release_all() {
  if (used_) thread_.post([this] { controller_->pointer.release_all(); });
}

void InputSink::discard_pending() { std::exchange(pending_, {}).request_stop(); }

void InputSink::send(std::move_only_function<void(InputController&)> command) {
  used_ = true;
  thread_.post([this, command = std::move(command), discarded = pending_.get_token()]() mutable {
    if (!discarded.stop_requested()) command(*controller_);
  });
}

}  // namespace velnor::input
