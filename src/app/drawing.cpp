#include "app/drawing.hpp"

#include "commands/drawing.hpp"
#include "server/features/drawing.hpp"

namespace velnor::app {

Drawing::Drawing(Core& core, platform::Shell& shell, capture::ScreenServices& screen, OperatorInterface& interface)
    : logs_(core.hub.clock(), state_), overlays_(&shell, core.hub, screen.geometry(), screen.backend(), state_, logs_) {
  logs_.set_shell(&shell);
  overlays_.set_main_thread_mirrors([&interface] {
    interface.tray().refresh();
    interface.shortcuts().sync_global();
  });
  commands::add_drawing_commands(core.commands, core.hub, state_, logs_, overlays_);
  core.features.push_back(server::feature<server::DrawingFeature>(logs_, overlays_));
}

}  // namespace velnor::app
