#pragma once

#include <span>
#include <vector>

#include "base/rect.hpp"

namespace velnor::capture {

/// What the holes leave of `base`, as few disjoint rectangles from the top down. Slivers thinner than two points are
/// dropped, but a base that no hole overlaps is returned whatever its size.
std::vector<Rect> subtract_rects(const Rect& base, std::span<const Rect> holes);

}  // namespace velnor::capture
