#include "commands/mcp.hpp"

#include "hub/settings/settings.hpp"
#include "mcp/agents/cli_install.hpp"
#include "mcp/agents/programs.hpp"
#include "mcp/agents/skill.hpp"
#include "mcp/catalog.hpp"

namespace velnor::commands {

void add_mcp_commands(Table& table, const hub::Hub& hub, watch::WatchHub& watchers, poll::PollHub& polls) {
  hub::Settings& settings = hub.settings();
  const auto catalog = [&settings] {
    return mcp::tool_catalog_json(settings.mcp_disabled_tools(), settings.experiments());
  };

  table.add("get_mcp_tools", catalog);
  table.add("set_mcp_tool_enabled", {"name", "enabled"},
            [&settings, catalog](std::string name, bool enabled) -> Result<json::Raw> {
              TRY(settings.set_mcp_tool_enabled(name, enabled));
              return catalog();
            });
  table.add("set_mcp_group_enabled", {"group", "enabled"},
            [&settings, catalog](std::string group, bool enabled) -> Result<json::Raw> {
              const auto names = mcp::tools_in_group(group);
              if (!names) return fail("unknown tool group: {}", group);
              TRY(settings.set_mcp_tools_enabled(*names, enabled));
              return catalog();
            });

  table.add("list_watchers", [&watchers] { return watchers.list(); });
  table.add("terminate_watcher", {"id"}, [&watchers](std::uint64_t id) { return watchers.terminate(id); });
  table.add("list_poll_sessions", [&polls] { return polls.list(); });
  table.add("stop_poll_session", {"number"}, [&polls](std::uint64_t number) { return polls.stop_number(number); });
}

void add_agent_setup_commands(Table& table, fs::path connection_file) {
  namespace agents = mcp::agents;
  table.add("get_mcp_targets", [connection_file] { return agents::install_infos(connection_file); });
  table.add("install_mcp", {"target"},
            [connection_file](std::string target) { return agents::install(connection_file, target); });
  table.add("uninstall_mcp", {"target"},
            [connection_file](std::string target) { return agents::uninstall(connection_file, target); });

  table.add("get_skill_targets", [] { return skill::infos(); });
  table.add("install_skill", {"target"}, [](std::string target) { return skill::install(target); });
  table.add("uninstall_skill", {"target"}, [](std::string target) { return skill::uninstall(target); });

  table.add("get_command_install", [] { return cli_install::info(); });
  table.add("install_command", [] { return cli_install::install(); });
  table.add("uninstall_command", [] { return cli_install::uninstall(); });
}

}  // namespace velnor::commands
