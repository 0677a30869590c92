#include "input/inject/pointer.hpp"

#include <algorithm>

#include "ax/actions.hpp"
#include "ax/hit_test.hpp"
#include "capture/source_id.hpp"
#include "input/foreground.hpp"
#include "input/inject/log.hpp"

namespace velnor::input {
namespace {

using platform::MouseButton;

bool is_pen(const protocol::PointerSample& sample) { return sample.pointer_type == "pen"; }

struct Target {
  Rect rect;
  /// Only for a window whose owner is known.
  std::optional<std::int32_t> pid;
};

std::optional<Target> locate(const capture::Geometry& geometry, std::string_view source) {
  if (const auto window = geometry.window_info(source)) {
    return Target{geometry.snap_to_capture_grid(window->bounds), window->pid};
  }
  return geometry.display_rect(source).transform([](const Rect& rect) { return Target{rect}; });
}

}  // namespace

void Pointer::handle(const std::string& source, const protocol::PointerSample& sample) {
  const platform::Buttons buttons = buttons_of(sample);
  const auto target = locate(desktop_.geometry, source);
  if (!target) {
    kLog.debug("no source rect for {}; dropping pointer event", source);
    // The source went in mid-drag. The button must still come up.
    if (buttons == 0) release_all();
    return;
  }

  const auto& [rect, pid] = *target;
  const Point point = point_in(rect, {sample.x, sample.y});
  const platform::Buttons pressed = buttons & ~held_buttons_;
  const bool in_window = capture::is_window_source(source);
  if (pixel_replay_ && replay_would_stray(source, point, sample)) pixel_replay_ = false;
  if (in_window && !pixel_replay_) {
    release_all();
    if (holds(pressed, MouseButton::primary) || holds(pressed, MouseButton::secondary)) {
      kLog.debug(
          "window AX press: sample=({:.3f},{:.3f}) → global=({:.1f},{:.1f}) rect=({:.0f},{:.0f},{:.0f}x{:.0f}) pid={}",
          std::clamp(sample.x, 0.0, 1.0), std::clamp(sample.y, 0.0, 1.0), point.x, point.y, rect.x, rect.y, rect.width,
          rect.height, pid.value_or(0));
      pixel_replay_ = press_in_window(source, point, pressed);
    }
  }
  if (!in_window || pixel_replay_) inject(point, sample);
  held_buttons_ = buttons;
  held_by_pen_ = is_pen(sample);
  if (buttons == 0) pixel_replay_ = false;
}

void Pointer::release_all() {
  mouse_.release();
  pen_.release();
  held_buttons_ = 0;
  pixel_replay_ = false;
}

bool Pointer::press_in_window(const std::string& source, Point point, platform::Buttons pressed) {
  if (!holds(pressed, MouseButton::primary)) {
    ax::activate_at_point(desktop_, source, point, {protocol::AxActionKind::show_menu});
    return false;
  }
  if (ax::activate_at_point(desktop_, source, point, {protocol::AxActionKind::press})) return false;

  if (const auto hazard = pixel_input_hazard(desktop_, source, point)) {
    kLog.debug("nothing at ({:.1f},{:.1f}) in {} for AX, and pixel input isn't safe there: {}", point.x, point.y,
               source, *hazard);
    return false;
  }
  kLog.debug("AX had nothing at ({:.1f},{:.1f}) in {}; replaying the gesture as pixel input", point.x, point.y, source);
  return true;
}

bool Pointer::replay_would_stray(const std::string& source, Point point, const protocol::PointerSample& sample) const {
  const platform::Buttons still_down = is_pen(sample) == held_by_pen_ ? held_buttons_ : 0;
  return (buttons_of(sample) & ~still_down) != 0 && pixel_input_hazard(desktop_, source, point);
}

void Pointer::inject(Point point, const protocol::PointerSample& sample) {
  // The client has one set of buttons. When another device takes over, the one before lets go.
  if (is_pen(sample) && devices_.pen()) {
    mouse_.release();
    pen_.pointer(point, sample);
  } else {
    pen_.release();
    mouse_.pointer(point, buttons_of(sample));
  }
}

std::optional<std::string_view> pixel_input_hazard(const ax::Desktop& desktop, std::string_view source, Point point) {
  const auto number = capture::window_number(source);
  if (!number) return "not a window source";
  const auto pid = desktop.geometry.window_pid(source);
  if (!pid) return "the window has no owning process";
  if (frontmost_app_pid(desktop.geometry.windows()) != pid) {
    return "the window's app isn't frontmost, so a click there would steal focus";
  }

  const auto windows = desktop.geometry.onscreen_windows();
  const auto first = std::ranges::find_if(
      windows, [&](const platform::WindowInfo& window) { return window.pid == pid && window.frame.contains(point); });
  if (first == windows.end() || first->number != *number) return "another window of the same app is over that point";
  if (ax::pixel_owner_pid(desktop, point) != pid) return "another app's window is over that point";
  return std::nullopt;
}

}  // namespace velnor::input
