#include "platform/linux/screen_services.hpp"

namespace velnor::platform {

Result<ScreenSystem> open_screen_system(const ProtectedWindows* protected_windows) {
  ScreenSystem system;
  system.displays = TRY(open_displays());
  system.windows = TRY(open_windows());
  system.screen = TRY(open_screen(protected_windows));
  system.virtual_displays = TRY(open_virtual_displays());
  return system;
}

}  // namespace velnor::platform
