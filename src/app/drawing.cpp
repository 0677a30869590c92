#include "app/drawing.hpp"

#include "commands/drawing.hpp"
#include "hub/channels.hpp"
#include "platform/linux/screen_services.hpp"
#include "server/features/drawing.hpp"

namespace velnor::app {

Result<std::unique_ptr<Drawing>> Drawing::start(Core& core, platform::Shell& shell, capture::ScreenServices& screen,
                                                OperatorInterface& interface) {
  auto window_watch = TRY(platform::open_window_watch(), "watching windows");
  return std::unique_ptr<Drawing>(new Drawing(core, shell, screen, interface, std::move(window_watch)));
}

Drawing::Drawing(Core& core, platform::Shell& shell, capture::ScreenServices& screen, OperatorInterface& interface,
                 std::unique_ptr<platform::WindowWatch> window_watch)
    : logs_(core.hub.clock(), state_),
      overlays_(&shell, core.hub, screen.geometry(), screen.backend(), state_, logs_),
      window_watch_(std::move(window_watch)),
      geometry_(screen.geometry()),
      tracker_(geometry_, *window_watch_, overlays_, core.hub.channels().window_moved) {
  logs_.set_shell(&shell);
  overlays_.set_tracker(&tracker_);
  overlays_.set_main_thread_mirrors([&interface] {
    interface.tray().refresh();
    interface.shortcuts().sync_global();
  });
  commands::add_drawing_commands(core.commands, core.hub, state_, logs_, overlays_);
  core.features.push_back(server::feature<server::DrawingFeature>(logs_, overlays_));
}

}  // namespace velnor::app
