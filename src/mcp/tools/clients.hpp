#pragma once

#include "hub/hub.hpp"
#include "mcp/tools.hpp"

namespace velnor::mcp {

/// "list_client_options" and "open_client_preview": a web client of this host opened for the agent.
void add_client_tools(Toolbox& tools, const hub::Hub& hub);

}  // namespace velnor::mcp
