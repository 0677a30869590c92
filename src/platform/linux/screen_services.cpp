#include "platform/linux/screen_services.hpp"

namespace velnor::platform {

Result<ScreenSystem> open_screen_system() {
  ScreenSystem system;
  system.displays = TRY(open_displays());
  system.windows = TRY(open_windows());
  system.screen = TRY(open_screen());
  system.virtual_displays = TRY(open_virtual_displays());
  return system;
}

}  // namespace velnor::platform
