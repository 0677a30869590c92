#pragma once

#include <optional>

#include "base/rect.hpp"

#include "platform/linux/x11/connection.hpp"

namespace velnor::platform::x11 {

/// Empty while the pointer is on another X screen.
std::optional<Point> pointer_location(Connection& connection);

}  // namespace velnor::platform::x11
