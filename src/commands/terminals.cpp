#include "commands/terminals.hpp"

#include "base/ranges.hpp"
#include "commands/async.hpp"
#include "commands/vocabulary.hpp"
#include "hub/permissions/capabilities.hpp"
#include "hub/settings/switches.hpp"
#include "terminal/registry.hpp"
#include "terminal/tmux/terminal_apps.hpp"

namespace velnor::commands {
namespace {

using terminal::Registry;
using terminal::TerminalInfo;
using terminal::tmux::installed_terminal_apps;
using terminal::tmux::TerminalApp;

struct TerminalControlState {
  bool supported = false;
  bool enabled = false;
  std::vector<TerminalInfo> active;
  bool tmux = false;
  bool tmux_shells = false;
  std::vector<TerminalApp> join_apps;
  std::optional<std::string> join_app;
  JSON_FIELDS(supported, enabled, active, tmux, tmux_shells, join_apps, (join_app, or_null))
};

TerminalControlState terminal_state(const hub::Hub& hub, Registry& registry) {
  const bool enabled = hub.switches().is_terminal_enabled();
  return {.supported = !hub.capabilities().os_capability(protocol::Resource::terminal),
          .enabled = enabled,
          .active = registry.list_terminals(),
          .tmux = enabled && registry.tmux().tmux(),
          .tmux_shells = hub.switches().is_terminal_tmux_enabled(),
          .join_apps = installed_terminal_apps(),
          .join_app = hub.switches().terminal_join_app()};
}

Result<> set_join_app(hub::HostSwitches& switches, const std::optional<std::string>& path) {
  if (path && !contains(installed_terminal_apps(), *path, &TerminalApp::path)) {
    return fail("that application is not installed");
  }
  return switches.set_terminal_join_app(path);
}

Result<> open_session(const hub::HostSwitches& switches, Registry& registry, const std::string& session) {
  if (!contains(registry.list_terminals(), session, &TerminalInfo::session)) {
    return fail("that session is no longer running");
  }
  return terminal::tmux::open_in_terminal_app(TRY(registry.tmux().require()), session, switches.terminal_join_app());
}

}  // namespace

void add_terminal_commands(Table& table, Runtime& runtime, const hub::Hub& hub, Registry& registry) {
  hub::HostSwitches& switches = hub.switches();

  table.add("set_terminal_enabled", {"enabled"}, [&](bool enabled) { return switches.set_terminal_enabled(enabled); });
  table.add("set_terminal_tmux_enabled", {"enabled"},
            [&](bool enabled) { return switches.set_terminal_tmux_enabled(enabled); });
  table.add("set_terminal_join_app", {"path"},
            [&](std::optional<std::string> path) { return set_join_app(switches, path); });

  // These two may wait for a login shell, or for a window.
  add_async(table, runtime, "get_terminal_state", [&runtime, &registry, hub] {
    return run_blocking(runtime, [&registry, hub] { return terminal_state(hub, registry); });
  });
  add_async(table, runtime, "open_terminal_session", {"session"}, [&](std::string session) {
    return run_blocking(runtime, [&switches, &registry, session] { return open_session(switches, registry, session); });
  });

  table.add("kill_terminal", {"clientId", "tabId"},
            [&](std::string client, std::string tab) { registry.close_terminal({client, tab}); });
  table.add("kill_terminal_session", {"clientId", "tabId"},
            [&](std::string client, std::string tab) { registry.close_terminal_session({client, tab}); });
  table.add("keep_terminal", {"clientId", "tabId"},
            [&](std::string client, std::string tab) { registry.keep_terminal({client, tab}); });
  table.add("kill_terminals_for_principal", {"kind", "id"}, [&](std::string kind, std::string id) -> Result<> {
    registry.close_terminals_for_principal(TRY(principal_arg(kind, std::move(id))));
    return {};
  });
}

}  // namespace velnor::commands
