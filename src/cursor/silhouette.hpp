#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/rect.hpp"

namespace velnor::cursor {

/// A closed outline; the last point joins the first.
using Polygon = std::vector<Point>;

/// A vector picture of a cursor, in nominal pointer heights with y downwards. Its polygons add up by winding number:
/// one turned the other way cuts a hole into the ones under it, overlapping ones merge.
struct Silhouette {
  std::vector<Polygon> polygons;
  /// The point that marks where the pointer is.
  Point hotspot;
};

/// The picture for one of 35 CSS cursor keywords, matched exactly, with its top-left corner at the origin. Empty for
/// any other name.
std::optional<Silhouette> silhouette(std::string_view name);

}  // namespace velnor::cursor
