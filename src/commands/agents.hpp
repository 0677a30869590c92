#pragma once

#include "commands/table.hpp"
#include "hub/hub.hpp"

namespace velnor::commands {

/// Agent apps with their sessions and requests, and the overview of all activity.
void add_agent_commands(Table& table, const hub::Hub& hub);

}  // namespace velnor::commands
