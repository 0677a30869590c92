#pragma once

#include "commands/table.hpp"
#include "hub/hub.hpp"

namespace velnor::commands {

/// Themes, streaming quality, experiments and the other choices of the operator.
void add_preference_commands(Table& table, const hub::Hub& hub);

}  // namespace velnor::commands
