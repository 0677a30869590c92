#include "platform/linux/x11/input/mouse_tap.hpp"

#include <algorithm>
#include <cmath>

#include "platform/linux/x11/input/devices.hpp"
#include "platform/linux/x11/input/pointer.hpp"
#include "platform/linux/x11/input/raw_tap.hpp"
#include "platform/linux/x11/input/uinput_pen.hpp"

#include <X11/extensions/XInput2.h>

namespace velnor::platform::x11 {
namespace {

/// X leaves the counting of clicks to the toolkits. These are GTK's limits.
constexpr std::uint32_t kDoubleClickMs = 400;
constexpr double kDoubleClickDistance = 5;

constexpr int kWheelUp = 4;
constexpr int kWheelDown = 5;
constexpr int kWheelLeft = 6;
constexpr int kWheelRight = 7;

protocol::Button button_of(int number) {
  switch (number) {
    case Button1: return protocol::Button::primary;
    case Button2: return protocol::Button::middle;
    case Button3: return protocol::Button::secondary;
    default: return protocol::Button::other;
  }
}

protocol::Actor actor_of(Connection& connection, int device_id) {
  const auto devices = list_devices(connection);
  const auto device = std::ranges::find(devices, device_id, &Device::id);
  const bool injected =
      device != devices.end() && (device->name.starts_with(kTabletName) || is_xtest_device(connection, *device));
  return injected ? protocol::Actor::client : protocol::Actor::operator_;
}

class MouseTap {
 public:
  MouseTap(RawTap raw, std::function<void(const MouseEvent&)> handler) : raw_(raw), handler_(std::move(handler)) {}

  void operator()(Connection& connection, XEvent& event) {
    raw_.take(connection, event, [&](const XIRawEvent& raw) { report(connection, raw); });
  }

 private:
  struct Press {
    int button = 0;
    Time time = 0;
    Point at;
    std::int64_t clicks = 0;
  };

  void report(Connection& connection, const XIRawEvent& raw) {
    const bool pressed = raw.evtype == XI_RawButtonPress;
    const bool wheel = raw.detail >= kWheelUp && raw.detail <= kWheelRight;
    if (wheel && !pressed) return;
    const auto at = pointer_location(connection);
    if (!at) return;

    MouseEvent event{.at = *at, .flags = flags_of(raw_.modifiers()), .by = actor_of(connection, raw.sourceid)};
    if (wheel) {
      event.kind = MouseEventKind::scroll;
      event.dx = (raw.detail == kWheelRight) - (raw.detail == kWheelLeft);
      event.dy = (raw.detail == kWheelDown) - (raw.detail == kWheelUp);
    } else {
      event.kind = pressed ? MouseEventKind::down : MouseEventKind::up;
      event.button = button_of(raw.detail);
      if (pressed) event.clicks = count_clicks(raw, *at);
    }
    handler_(event);
  }

  std::int64_t count_clicks(const XIRawEvent& raw, Point at) {
    const bool repeats = raw.detail == last_press_.button &&
                         static_cast<std::uint32_t>(raw.time - last_press_.time) <= kDoubleClickMs &&
                         std::hypot(at.x - last_press_.at.x, at.y - last_press_.at.y) <= kDoubleClickDistance;
    last_press_ = {raw.detail, raw.time, at, repeats ? last_press_.clicks + 1 : 1};
    return last_press_.clicks;
  }

  RawTap raw_;
  std::function<void(const MouseEvent&)> handler_;
  Press last_press_;
};

}  // namespace

Result<Subscription> listen_to_mouse(std::function<void(const MouseEvent&)> handler) {
  return listen_raw<MouseTap>("velnor-mouse-tap", {XI_RawButtonPress, XI_RawButtonRelease}, std::move(handler));
}

}  // namespace velnor::platform::x11
