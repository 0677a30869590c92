#pragma once

#include "commands/table.hpp"
#include "hub/hub.hpp"
#include "mcp/feeds.hpp"

namespace velnor::commands {

/// The switches of the agents' tools, and the agents that follow the capture feed.
void add_mcp_commands(Table& table, const hub::Hub& hub, watch::WatchHub& watchers);

}  // namespace velnor::commands
