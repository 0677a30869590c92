#include "app/screen.hpp"

#include "commands/sharing.hpp"
#include "platform/linux/screen_services.hpp"

namespace velnor::app {

Result<std::unique_ptr<capture::ScreenServices>> start_screen(Core& core) {
  auto screen = std::make_unique<capture::ScreenServices>(core.hub, TRY(platform::open_screen_system()));
  commands::add_sharing_commands(core.commands, screen->backend(), screen->sources());
  return screen;
}

}  // namespace velnor::app
