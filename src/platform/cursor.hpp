#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/rect.hpp"
#include "image/pixels.hpp"

namespace velnor::platform {

/// A cursor's image as the system draws it.
struct NativeShape {
  image::RgbaImage bitmap;
  /// In the bitmap's pixels.
  Point hotspot;
  /// On screen, so with `scale` applied.
  double width_pt = 0;
  double height_pt = 0;
  /// How much the operator has enlarged the pointer.
  double scale = 1;
};

/// The system's pointer. Safe on any thread; whatever can't be read is empty.
class Cursor {
 public:
  virtual ~Cursor() = default;

  /// In global points.
  virtual std::optional<Point> location() = 0;
  /// Changes whenever the shape does, and is cheaper to read.
  virtual std::optional<std::uint32_t> seed() = 0;
  virtual std::optional<NativeShape> read_shape() = 0;
  /// The system's own picture for a CSS cursor keyword.
  virtual std::optional<image::RgbaImage> standard_shape(std::string_view keyword) = 0;
};

}  // namespace velnor::platform
