#pragma once

#include "base/rect.hpp"
#include "platform/support/test_window.hpp"

namespace velnor::testing {

/// What the screen shows at a point, read from the root window: with a compositor, what it composed there.
Colour root_pixel(platform::x11::Connection& x, Point point);

/// Paints the root's background one colour, as `xsetroot -solid` does. A compositor may show a colour of its own.
void set_root_colour(platform::x11::Connection& x, Colour colour);

}  // namespace velnor::testing
