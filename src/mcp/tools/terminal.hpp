#pragma once

#include "mcp/tools.hpp"
#include "terminal/registry.hpp"

namespace velnor::mcp {

/// "run_command".
void add_terminal_tools(Toolbox& tools, terminal::Registry& registry);

}  // namespace velnor::mcp
