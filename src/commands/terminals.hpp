#pragma once

#include "base/async/runtime.hpp"
#include "commands/table.hpp"
#include "hub/hub.hpp"

namespace velnor::terminal {
class Registry;
}

namespace velnor::commands {

/// The terminal switches, the list of shells and agents' commands, and what the operator can do to them.
void add_terminal_commands(Table& table, Runtime& runtime, const hub::Hub& hub, terminal::Registry& registry);

}  // namespace velnor::commands
