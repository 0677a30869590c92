#include "input/foreground.hpp"

#include <algorithm>
#include <thread>

#include "base/clock.hpp"
#include "capture/source_id.hpp"

namespace velnor::input {
namespace {

constexpr Duration kRestorePoll = 30ms;
constexpr Duration kRestoreTimeout = 1200ms;
/// Left free for the desktop's bar.
constexpr double kTopMargin = 38;

void restore(platform::Windows& windows, platform::WindowNumber number) {
  windows.restore(number);
  for (const Instant deadline = Instant::clock::now() + kRestoreTimeout; Instant::clock::now() < deadline;) {
    std::this_thread::sleep_for(kRestorePoll);
    if (const auto window = windows.find(number); !window || window->on_screen) return;
  }
}

void move_onto(const capture::Geometry& geometry, platform::WindowNumber number, const Rect& frame,
               const Rect& display) {
  const auto origin = place_on_display(frame, geometry.display_bounds_at_point(frame.center()), display);
  if (origin) geometry.windows().move(number, *origin);
}

}  // namespace

Result<void, ForegroundError> bring_to_front(const capture::Geometry& geometry, std::string_view source,
                                             const std::optional<std::string>& target) {
  const auto number = capture::window_number(source);
  if (!number) return std::unexpected(ForegroundError::not_shared_window);
  const auto window = geometry.window_target(*number);
  if (!window || !window->pid) return std::unexpected(ForegroundError::not_found);

  // Placed from where it rests, as it was before it was restored: the window manager may show it growing back from
  // its icon, and until it has, its frame is anywhere on the way.
  if (!window->on_screen) restore(geometry.windows(), *number);
  if (const auto display = target ? geometry.display_rect(*target) : std::nullopt)
    move_onto(geometry, *number, window->frame, *display);
  if (!geometry.windows().activate(*number)) return std::unexpected(ForegroundError::activation_declined);
  return {};
}

std::optional<Point> place_on_display(const Rect& window, const std::optional<Rect>& from, const Rect& target) {
  if (target.contains(window.center())) return std::nullopt;
  const Point offset = from ? Point{window.x - from->x, window.y - from->y}
                            : Point{(target.width - window.width) / 2, (target.height - window.height) / 2};
  const auto within = [](double start, double margin, double room) {
    return room >= margin ? std::clamp(start, margin, room) : start;
  };
  return Point{target.x + within(offset.x, 0, target.width - window.width),
               target.y + within(offset.y, kTopMargin, target.height - window.height)};
}

std::optional<std::int32_t> frontmost_app_pid(platform::Windows& windows) {
  return windows.active()
      .and_then([&](platform::WindowNumber number) { return windows.find(number); })
      .and_then(&platform::WindowInfo::pid);
}

}  // namespace velnor::input
