#include "input/wheel.hpp"

#include "input/inject/log.hpp"

namespace velnor::input {

std::optional<Wheel> Wheel::open(platform::InputDevices& devices) {
  auto mouse = devices.open_input();
  if (!kLog.warn_if_failed(mouse, "scroll wheel unavailable: input injection failed to start")) return std::nullopt;
  return Wheel(*std::move(mouse));
}

bool Wheel::scroll_at(int x, int y, int lines) {
  return delivered(mouse_->move_to(x, y), "wheel move_mouse") &&
         delivered(mouse_->scroll(platform::WheelAxis::vertical, lines, {}), "wheel scroll");
}

void Wheel::move_pointer(int x, int y) { delivered(mouse_->move_to(x, y), "wheel restore move_mouse"); }

}  // namespace velnor::input
