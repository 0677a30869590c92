#pragma once

#include <memory>

#include "base/clock.hpp"
#include "base/result.hpp"
#include "platform/screen_system.hpp"

namespace velnor::platform {

/// Each connects to the X server that DISPLAY names.
Result<std::unique_ptr<Displays>> open_displays();
Result<std::unique_ptr<Windows>> open_windows();
Result<std::unique_ptr<Screen>> open_screen();
/// Also removes the virtual displays that a killed host left behind.
/// `patience` is how long a call waits for the server.
Result<std::unique_ptr<VirtualDisplays>> open_virtual_displays(Duration patience = 5s);

/// All four.
Result<ScreenSystem> open_screen_system();

}  // namespace velnor::platform
