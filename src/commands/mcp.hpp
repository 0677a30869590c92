#pragma once

#include "base/fsutil.hpp"
#include "commands/table.hpp"
#include "hub/hub.hpp"
#include "mcp/feeds.hpp"

namespace velnor::commands {

/// The switches of the agents' tools, and the agents that follow the capture feed.
void add_mcp_commands(Table& table, const hub::Hub& hub, watch::WatchHub& watchers, poll::PollHub& polls);

/// Setting agent programs up: their MCP configuration, the skill and the command-line tool. `connection_file` is
/// where the server writes its address.
void add_agent_setup_commands(Table& table, fs::path connection_file);

}  // namespace velnor::commands
