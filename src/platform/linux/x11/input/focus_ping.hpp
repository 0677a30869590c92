#pragma once

#include "platform/linux/x11/connection.hpp"

namespace velnor::platform::x11 {

/// Returns once the application that has the keyboard has read the events sent to it so far. One that can't say so,
/// or that hangs, is given a fixed time. Discards the connection's own events.
void await_focused_application(Connection& connection);

}  // namespace velnor::platform::x11
