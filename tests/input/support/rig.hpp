#pragma once

#include "ax/support/sample_app.hpp"
#include "input/sink.hpp"
#include "platform/linux/input_services.hpp"
#include "platform/support/input_probe.hpp"

namespace velnor::testing {

inline protocol::PointerSample mouse(double x, double y, std::uint16_t buttons) {
  return {.x = x, .y = y, .pointer_type = "mouse", .buttons = buttons};
}

inline protocol::PointerSample pen(double x, double y, std::uint16_t buttons, double pressure, Point tilt = {}) {
  return {x, y, pressure, tilt.x, tilt.y, "pen", buttons};
}

/// A session's sink on the real desktop.
class InputRig : public ::testing::Test, protected RealDesktop {
 protected:
  /// Ends the session, and starts another. Whatever the first one injects has been sent by then.
  void restart() { sink.emplace(*devices, desktop); }

  std::unique_ptr<platform::InputDevices> devices = platform::open_input_devices();
  std::optional<input::InputSink> sink{std::in_place, *devices, desktop};
};

}  // namespace velnor::testing
