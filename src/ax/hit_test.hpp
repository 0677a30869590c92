#pragma once

#include "ax/desktop.hpp"

namespace velnor::ax {

/// The deepest element of a window under a point, and of equally deep ones the smallest; else the window itself.
/// Other windows that cover the point play no part.
AxElement search_at_point(AxApplication& app, const AxElement& window, Point point);

/// The process whose window a click at this point would reach.
std::optional<int> pixel_owner_pid(const Desktop& desktop, Point point);

}  // namespace velnor::ax
