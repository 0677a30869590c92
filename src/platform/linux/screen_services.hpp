#pragma once

#include <chrono>
#include <memory>

#include "base/result.hpp"
#include "platform/displays.hpp"
#include "platform/screen.hpp"
#include "platform/virtual_displays.hpp"
#include "platform/windows.hpp"

namespace velnor::platform {

/// Each connects to the X server that DISPLAY names.
Result<std::unique_ptr<Displays>> open_displays();
Result<std::unique_ptr<Windows>> open_windows();
Result<std::unique_ptr<Screen>> open_screen();
/// Also removes the virtual displays that a killed host left behind.
/// `patience` is how long a call waits for the server.
Result<std::unique_ptr<VirtualDisplays>> open_virtual_displays(
    std::chrono::milliseconds patience = std::chrono::seconds(5));

}  // namespace velnor::platform
