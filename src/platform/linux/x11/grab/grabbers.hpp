#pragma once

#include <memory>

#include "platform/screen.hpp"

#include "platform/linux/x11/connection.hpp"

namespace velnor::platform::x11 {

/// A grabber keeps its connection to itself, and all that it asked of the server ends with it.
/// Leaves out the protected windows too, as they are at each grab.
std::unique_ptr<Grabber> make_display_grabber(Connection x, DisplayNumber display, const DisplayGrabOptions& options,
                                              const ProtectedWindows* protected_windows);
std::unique_ptr<Grabber> make_window_grabber(Connection x, Window window);

}  // namespace velnor::platform::x11
