#pragma once

#include "captures/store.hpp"
#include "hub/hub.hpp"
#include "mcp/tools.hpp"

namespace velnor::mcp {

/// "list_cloud_files" and "share_capture", through the signed-in account.
void add_cloud_tools(Toolbox& tools, const hub::Hub& hub, const captures::CaptureStore& store);

}  // namespace velnor::mcp
