#pragma once

#include "commands/table.hpp"
#include "hub/hub.hpp"

namespace velnor::commands {

/// Defaults, roles, exceptions, timed grants and the prompts that wait.
void add_permission_commands(Table& table, const hub::Hub& hub);

}  // namespace velnor::commands
