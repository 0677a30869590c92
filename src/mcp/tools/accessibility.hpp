#pragma once

#include "ax/snapshots.hpp"
#include "hub/hub.hpp"
#include "mcp/tools.hpp"

namespace velnor::mcp {

/// "read_accessibility_tree", from the trees that clients share.
void add_accessibility_tools(Toolbox& tools, const hub::Hub& hub, ax::Snapshots& snapshots);

}  // namespace velnor::mcp
