#pragma once

#include "app/core.hpp"
#include "capture/screen_services.hpp"

namespace velnor::app {

/// Displays and windows, what is shared of them, and virtual monitors. Display grabs leave out `protected_windows`.
Result<std::unique_ptr<capture::ScreenServices>> start_screen(Core& core,
                                                              const platform::ProtectedWindows& protected_windows);

}  // namespace velnor::app
