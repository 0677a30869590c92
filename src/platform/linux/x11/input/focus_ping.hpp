#pragma once

#include "platform/linux/x11/connection.hpp"

namespace velnor::platform::x11 {

/// Waits until the application that has the keyboard has read the events sent to it so far, or seems to hang. False, at
/// once, when it is one that can't be asked. Discards the connection's own events.
bool await_focused_application(Connection& connection);

}  // namespace velnor::platform::x11
