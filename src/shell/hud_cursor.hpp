#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "base/json.hpp"
#include "platform/pointer_probe.hpp"
#include "shell/hud_shell.hpp"

namespace velnor::shell::hud {

/// "hud:cursor": the pointer in the panel's own points, and what is held.
struct CursorPayload {
  double x = 0;
  double y = 0;
  /// The left, right or middle button.
  bool pressed = false;
  bool alt = false;
  JSON_FIELDS(x, y, pressed, alt)
  friend bool operator==(const CursorPayload&, const CursorPayload&) = default;
};

/// The panels ignore the mouse, so their pages learn of the pointer from here. The thread "hud-cursor-poller" samples
/// it every 16 ms while a panel is visible (every 64 ms once the pointer has been still for half a second, so that a
/// panel left on screen costs next to nothing), every 200 ms otherwise, and tells each visible panel of a change only:
/// a still pointer costs no events. It is stopped and joined before the panels' state goes.
class CursorPoller {
 public:
  /// Any thread: an event to one panel's page.
  using Send = std::function<void(std::string_view label, std::string_view event, const json::Raw& payload)>;

  CursorPoller(const HudShell& state, platform::PointerProbe& probe, Send send)
      : state_(state), probe_(probe), send_(std::move(send)) {}
  CursorPoller(const CursorPoller&) = delete;
  CursorPoller& operator=(const CursorPoller&) = delete;

  /// Starts the thread the first time; later calls do nothing.
  void start();
  /// The pointer relative to the panel's origin; none when it can't be read.
  std::optional<Point> local_cursor(std::string_view label) const;

 private:
  std::optional<CursorPayload> read() const;
  void emit(const CursorPayload& sample) const;
  void run(std::stop_token stop);

  const HudShell& state_;
  platform::PointerProbe& probe_;
  Send send_;
  std::once_flag started_;
  /// Last: joined before the rest goes.
  std::jthread thread_;
};

}  // namespace velnor::shell::hud
