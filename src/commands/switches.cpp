#include "commands/switches.hpp"

#include "hub/events.hpp"
#include "hub/settings/switches.hpp"

namespace velnor::commands {
namespace {

struct AccessibilityPermission {
  bool supported = true;
  bool granted = false;
  JSON_FIELDS(supported, granted)
};

struct InputState {
  bool enabled = false;
  AccessibilityPermission permission;
  JSON_FIELDS(enabled, permission)
};

}  // namespace

void add_switch_commands(Table& table, const hub::Hub& hub, std::function<bool()> trusted) {
  hub::HostSwitches& switches = hub.switches();

  table.add("get_input_state",
            [&switches, trusted] { return InputState{switches.is_input_enabled(), {.granted = trusted()}}; });
  table.add("get_input_enabled", [&] { return switches.is_input_enabled(); });
  table.add("set_input_enabled", {"enabled"}, [&](bool enabled) { return switches.set_input_enabled(enabled); });
  // This desktop has nobody to ask: the answer is what holds now.
  table.add("request_accessibility_permission", trusted);

  table.add("get_foreground_state", [&] { return hub::SwitchChanged{switches.is_foreground_enabled()}; });
  table.add("set_foreground_enabled", {"enabled"},
            [&](bool enabled) { return switches.set_foreground_enabled(enabled); });
}

}  // namespace velnor::commands
