#include "shell/hud_cursor.hpp"

#include "base/logging.hpp"
#include "base/thread.hpp"

namespace velnor::shell::hud {

namespace {

constexpr logging::Logger kLog{"velnor::hud"};

constexpr auto kActivePass = std::chrono::milliseconds(16);
/// A pointer still for this long is read less often, until it moves again.
constexpr auto kStillAfter = std::chrono::milliseconds(500);
constexpr auto kStillPass = std::chrono::milliseconds(64);
constexpr auto kIdlePass = std::chrono::milliseconds(200);

}  // namespace

void CursorPoller::start() {
  std::call_once(started_, [this] {
    try {
      thread_ = start_thread("hud-cursor-poller", [this](std::stop_token stop) { run(std::move(stop)); });
    } catch (const std::system_error& error) {
      kLog.error("hud-shell: poller spawn failed: {}", error.what());
    }
  });
}

std::optional<CursorPayload> CursorPoller::read() const {
  const auto sample = probe_.sample();
  if (!sample) return std::nullopt;
  return CursorPayload{sample->position.x, sample->position.y, sample->any_button(), sample->alt};
}

std::optional<Point> CursorPoller::local_cursor(std::string_view label) const {
  const auto sample = read();
  if (!sample) return std::nullopt;
  const Origin origin = state_.origin(label);
  return Point{sample->x - origin.x, sample->y - origin.y};
}

void CursorPoller::emit(const CursorPayload& sample) const {
  for (const auto& label : state_.visible_labels()) {
    const Origin origin = state_.origin(label);
    send_(label, "hud:cursor",
          json::to_raw(CursorPayload{sample.x - origin.x, sample.y - origin.y, sample.pressed, sample.alt}));
  }
}

void CursorPoller::run(std::stop_token stop) {
  std::optional<CursorPayload> last;
  for (;;) {
    // Idle until a panel is up and the pointer can be read; then report at once, moved or not.
    std::optional<CursorPayload> sample;
    while (!(state_.any_visible() && (sample = read()))) {
      if (!sleep_unless_stopped(stop, kIdlePass)) return;
    }
    emit(*sample);
    last = sample;
    auto changed = std::chrono::steady_clock::now();
    for (;;) {
      const bool still = std::chrono::steady_clock::now() - changed > kStillAfter;
      if (!sleep_unless_stopped(stop, still ? kStillPass : kActivePass)) return;
      if (!state_.any_visible() || !(sample = read())) break;
      if (sample == last) continue;
      emit(*sample);
      last = sample;
      changed = std::chrono::steady_clock::now();
    }
  }
}

}  // namespace velnor::shell::hud
