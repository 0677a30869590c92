#include "commands/media.hpp"

#include "capture/virtual_monitors.hpp"
#include "hub/events.hpp"
#include "hub/settings/switches.hpp"

namespace velnor::commands {

void add_media_commands(Table& table, const hub::Hub& hub, capture::VirtualMonitors& monitors) {
  hub::HostSwitches& switches = hub.switches();

  table.add("get_audio_state", [&] { return hub::SwitchChanged{switches.is_audio_enabled()}; });
  table.add("set_audio_enabled", {"enabled"}, [&](bool enabled) { return switches.set_audio_enabled(enabled); });

  table.add("get_virtual_monitor_state", [&] { return monitors.control_state(); });
  table.add("set_virtual_monitor_enabled", {"enabled"},
            [&](bool enabled) { return switches.set_virtual_monitor_enabled(enabled); });
  table.add("disconnect_virtual_monitor", {"clientId"},
            [&](const std::string& client_id) { monitors.destroy_virtual_monitor(client_id); });
}

}  // namespace velnor::commands
