#pragma once

#include <array>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "cursor/names.hpp"

namespace velnor::cursor {

using platform::NativeShape;

/// What is known about a shape besides its pixels.
struct Meta {
  /// As fractions of the sprite's width and height.
  std::array<double, 2> hotspot{};
  std::optional<std::string> name;
  /// At a pointer scale of one.
  std::array<double, 2> size_pt{};
  JSON_FIELDS_SNAKE(hotspot, name, size_pt)

  bool operator==(const Meta&) const = default;
};

/// A shape as it is stored: free of the pointer's scale, at two pixels a point.
struct NormalizedShape {
  image::RgbaImage sprite;
  Meta meta;
};

/// Made from the pixels, the size and the hotspot, so it is the same on every run. Stored captures refer to it.
std::string shape_id(const NativeShape& shape);

/// Whether any pixel of the shape shows: a hidden pointer is a wholly transparent one.
bool is_visible(const NativeShape& shape);

/// The shape's scale, or one when that is not plausible.
double pointer_scale(const NativeShape& shape);

/// Empty for a shape without pixels or larger than 128 points.
std::optional<NormalizedShape> normalize(const NativeShape& shape, const NameTable& names);

}  // namespace velnor::cursor
