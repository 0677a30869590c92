#pragma once

#include "commands/table.hpp"
#include "hub/hub.hpp"

namespace velnor::commands {

/// The switches of remote input and of bringing windows to the front, and whether the system allows input.
void add_switch_commands(Table& table, const hub::Hub& hub);

}  // namespace velnor::commands
