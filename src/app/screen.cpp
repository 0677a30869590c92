#include "app/screen.hpp"

#include "commands/media.hpp"
#include "commands/sharing.hpp"
#include "platform/linux/screen_services.hpp"
#include "server/features/virtual_monitor.hpp"

namespace velnor::app {

Result<std::unique_ptr<capture::ScreenServices>> start_screen(Core& core,
                                                              const platform::ProtectedWindows& protected_windows) {
  auto screen =
      std::make_unique<capture::ScreenServices>(core.hub, TRY(platform::open_screen_system(&protected_windows)));
  commands::add_sharing_commands(core.commands, screen->backend(), screen->sources());
  commands::add_media_commands(core.commands, core.hub, screen->virtual_monitors());
  core.features.push_back(server::feature<server::VirtualMonitorFeature>(screen->virtual_monitors()));
  return screen;
}

}  // namespace velnor::app
