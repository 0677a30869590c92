#include "app/operator_interface.hpp"

#include "commands/shortcuts.hpp"
#include "hub/events.hpp"

namespace velnor::app {

OperatorInterface::OperatorInterface(Core& core, platform::Shell& shell, capture::Geometry geometry)
    : settings_(shell, core.hub, geometry),
      forwarding_events_(core.hub.events().listen(
          [&shell](std::string_view name, std::string_view payload) { shell.emit(name, {std::string(payload)}); })) {}

Result<std::unique_ptr<OperatorInterface>> OperatorInterface::start(Core& core, platform::Shell& shell,
                                                                    capture::Geometry geometry) {
  std::unique_ptr<OperatorInterface> self(new OperatorInterface(core, shell, geometry));
  self->tray_ = TRY(shell::Tray::install(shell, core.hub, self->settings_), "installing the tray");
  self->menu_ = std::make_unique<shell::appmenu::AppMenu>(shell);
  shell::Tray* const tray = self->tray_.get();
  shell::appmenu::AppMenu* const menu = self->menu_.get();
  menu->set_tray([tray] { return tray->bar_items(); }, [tray](const std::string& id) { tray->on_menu_event(id); });
  tray->set_on_bar_items([menu] { menu->rebuild(); });
  self->shortcuts_ = TRY(shell::Shortcuts::open(core.hub), "registering the global shortcuts");
  commands::add_shortcut_commands(core.commands, core.hub, *self->shortcuts_);
  return self;
}

}  // namespace velnor::app
