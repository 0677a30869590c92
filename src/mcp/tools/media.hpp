#pragma once

#include "captures/store.hpp"
#include "hub/hub.hpp"
#include "mcp/tools.hpp"
#include "recording/recordings.hpp"
#include "shots/flow.hpp"

namespace velnor::mcp {

/// Screenshots and the library's listing: "take_screenshot", "list_captures".
void add_screenshot_tools(Toolbox& tools, const hub::Hub& hub, const shots::Shots& shots,
                          const captures::CaptureStore& store);

/// The recording tools.
void add_recording_tools(Toolbox& tools, const hub::Hub& hub, recording::Recordings& recordings,
                         const captures::CaptureStore& store);

}  // namespace velnor::mcp
