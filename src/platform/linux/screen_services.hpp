#pragma once

#include <memory>

#include "base/clock.hpp"
#include "base/result.hpp"
#include "platform/pointer_hiding.hpp"
#include "platform/pointer_probe.hpp"
#include "platform/screen_system.hpp"
#include "platform/window_watch.hpp"

namespace velnor::platform {

/// Each connects to the X server that DISPLAY names.
Result<std::unique_ptr<Displays>> open_displays();
Result<std::unique_ptr<Windows>> open_windows();
/// Display grabs leave out the protected windows, if there are any.
Result<std::unique_ptr<Screen>> open_screen(const ProtectedWindows* protected_windows = nullptr);
/// Also removes the virtual displays that a killed host left behind.
/// `patience` is how long a call waits for the server.
Result<std::unique_ptr<VirtualDisplays>> open_virtual_displays(Duration patience = 5s);

Result<std::unique_ptr<WindowWatch>> open_window_watch();
/// On a connection of its own, so that a crash or an exit gives the pointer back.
Result<std::unique_ptr<PointerHiding>> open_pointer_hiding();
/// On a connection of its own: pollers read the pointer without waiting on anyone.
Result<std::unique_ptr<PointerProbe>> open_pointer_probe();

/// All four.
Result<ScreenSystem> open_screen_system(const ProtectedWindows* protected_windows = nullptr);

}  // namespace velnor::platform
