#include "app/input.hpp"

#include "commands/cursor.hpp"
#include "commands/switches.hpp"
#include "platform/linux/input_services.hpp"
#include "server/features/host_pointer.hpp"
#include "server/features/input.hpp"

namespace velnor::app {

Result<std::unique_ptr<Input>> Input::start(Core& core, const ax::Desktop& desktop) {
  auto cursor = TRY(platform::open_cursor());
  return std::unique_ptr<Input>(new Input(core, desktop, std::move(cursor)));
}

void Input::follow_pointer_kind(Core& core, const drawing::DrawingState& drawing) {
  core.features.push_back(
      server::feature<server::HostPointerFeature>(*cursor_, cursor_registry_, services_.mouse_watch(), drawing));
}

Input::Input(Core& core, const ax::Desktop& desktop, std::unique_ptr<platform::Cursor> cursor)
    : cursor_(std::move(cursor)),
      cursor_registry_(core.folders.data, cursor::NameTable::read(*cursor_)),
      services_(core.hub, platform::open_input_devices(), desktop) {
  core.features.push_back(server::feature<server::InputFeature>(services_));
  commands::add_cursor_commands(core.commands, core.runtime, cursor_registry_, *cursor_);
  commands::add_switch_commands(core.commands, core.hub, [&ports = core.hub.ports(), desktop] {
    return ports.input_trust.call(&hub::CapabilityProbe::is_capable).value_or(false) &&
           desktop.accessibility.is_reachable();
  });
}

}  // namespace velnor::app
