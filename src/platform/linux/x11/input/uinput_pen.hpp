#pragma once

#include <string_view>

#include "platform/input.hpp"

namespace velnor::platform::x11 {

/// The X devices that a driver makes of the tablet have names that start with this.
inline constexpr std::string_view kTabletName = "Velnor Tablet";

/// A tablet made in the kernel, as XTest has neither pressure nor tilt. Fails, having sent nothing, when this X server
/// doesn't take the device: a nested or headless one leaves it to the desktop on the real screen.
Result<std::unique_ptr<Pen>> open_uinput_pen();

}  // namespace velnor::platform::x11
