#pragma once

#include "commands/table.hpp"
#include "hub/hub.hpp"

namespace velnor::commands {

/// Paired devices, and those that wait to be let in.
void add_device_commands(Table& table, const hub::Hub& hub);

}  // namespace velnor::commands
