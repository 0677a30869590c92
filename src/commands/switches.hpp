#pragma once

#include "commands/table.hpp"
#include "hub/hub.hpp"

namespace velnor::commands {

/// The switches of remote input and of bringing windows to the front. `trusted` tells whether the input and
/// accessibility services can be reached.
void add_switch_commands(Table& table, const hub::Hub& hub, std::function<bool()> trusted);

}  // namespace velnor::commands
