#include "input/wheel.hpp"

#include <cstdlib>
#include <thread>

#include "input/inject/log.hpp"

namespace velnor::input {

std::optional<Wheel> Wheel::open(platform::InputDevices& devices) {
  auto mouse = devices.open_input();
  if (!kLog.warn_if_failed(mouse, "scroll wheel unavailable: input injection failed to start")) return std::nullopt;
  return Wheel(*std::move(mouse));
}

bool Wheel::scroll_at(int x, int y, int lines) {
  if (!delivered(mouse_->move_to(x, y), "wheel move_mouse")) return false;
  // One click at a time: a browser that animates its scrolling moves less for a burst of clicks than they add up to.
  for (int click = 0; click < std::abs(lines); ++click) {
    if (click > 0) std::this_thread::sleep_for(kBetweenClicks);
    if (!delivered(mouse_->scroll(platform::WheelAxis::vertical, lines > 0 ? 1 : -1, {}), "wheel scroll")) return false;
  }
  return true;
}

void Wheel::move_pointer(int x, int y) { delivered(mouse_->move_to(x, y), "wheel restore move_mouse"); }

}  // namespace velnor::input
