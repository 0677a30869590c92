#pragma once

#include "platform/virtual_displays.hpp"

#include "platform/linux/x11/connection.hpp"

/// A virtual display is a RandR output with nothing plugged in, switched on in
/// a mode of our own. The server keeps it on when we disconnect, so each is
/// labelled, and claimed by a selection, which does end with the connection.
namespace velnor::platform::x11 {

bool has_free_output(Connection& x);
Result<DisplayNumber> light_free_output(Connection& x, const VirtualDisplaySpec& spec);
Result<> append_output(Connection& x, DisplayNumber output, DisplayNumber main);
void release_output(Connection& x, DisplayNumber output);
/// Releases the outputs that are labelled but no longer claimed.
void release_abandoned_outputs(Connection& x);

}  // namespace velnor::platform::x11
