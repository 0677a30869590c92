#include "input/inject/injectors.hpp"

#include <algorithm>

#include "input/inject/log.hpp"

namespace velnor::input {
namespace {

using platform::MouseButton;

constexpr MouseButton kButtons[] = {MouseButton::primary, MouseButton::secondary, MouseButton::auxiliary};

double tilt_of(double degrees) { return std::clamp(degrees / 90, -1.0, 1.0); }

}  // namespace

platform::Buttons buttons_of(const protocol::PointerSample& sample) { return sample.buttons & 0b111; }

void MouseInjector::pointer(Point point, platform::Buttons buttons) {
  kLog.trace("pointer inject: ({:.0f},{:.0f}) buttons {:#b} → {:#b}", point.x, point.y, held_, buttons);
  if (auto* const mouse = devices_.input_at(point)) set_buttons(*mouse, buttons);
}

void MouseInjector::release() {
  if (held_ != 0) set_buttons(*devices_.input(), 0);
}

void MouseInjector::set_buttons(platform::SyntheticInput& mouse, platform::Buttons buttons) {
  for (const MouseButton button : kButtons) {
    const bool down = holds(buttons, button);
    if (down == holds(held_, button)) continue;
    if (delivered(mouse.set_button(button, down), down ? "button press" : "button release")) held_ ^= bit_of(button);
  }
}

void PenInjector::pointer(Point point, const protocol::PointerSample& sample) {
  const platform::Buttons buttons = buttons_of(sample);
  if (buttons == 0 && !last_.in_proximity) {
    devices_.input_at(point);
    return;
  }

  // The pen travels with its buttons as they were, and only then do they change.
  platform::PenState state{.at = point,
                           .in_proximity = true,
                           .buttons = last_.buttons,
                           .pressure = std::clamp(sample.pressure, 0.0, 1.0),
                           .tilt_x = tilt_of(sample.tilt_x),
                           .tilt_y = tilt_of(sample.tilt_y)};
  post(state);
  if (buttons == 0) return release();
  state.buttons = buttons;
  post(state);
}

void PenInjector::release() {
  if (!last_.in_proximity) return;
  post({.at = last_.at, .in_proximity = true, .tilt_x = last_.tilt_x, .tilt_y = last_.tilt_y});
  post({.at = last_.at});
}

void PenInjector::post(const platform::PenState& state) {
  if (std::exchange(last_, state) != state) delivered(devices_.pen()->post(state), "pen inject");
}

}  // namespace velnor::input
