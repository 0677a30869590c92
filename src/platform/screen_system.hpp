#pragma once

#include <memory>

#include "platform/displays.hpp"
#include "platform/screen.hpp"
#include "platform/virtual_displays.hpp"
#include "platform/windows.hpp"

namespace velnor::platform {

/// All that capturing needs of the window system.
struct ScreenSystem {
  std::unique_ptr<Displays> displays;
  std::unique_ptr<Windows> windows;
  std::unique_ptr<Screen> screen;
  std::unique_ptr<VirtualDisplays> virtual_displays;
};

}  // namespace velnor::platform
