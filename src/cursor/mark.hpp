#pragma once

#include <array>
#include <optional>
#include <string>

#include "cursor/raster.hpp"
#include "cursor/registry.hpp"
#include "image/capture_shot.hpp"

namespace velnor::cursor {

/// Where the pointer was in a captured frame and how it is to be drawn there. The frame itself holds no pointer, so the
/// pointer can be drawn again in another style.
struct CursorMark {
  /// The hotspot, in frame pixels.
  std::array<double, 2> at{};
  /// The registry's id of the shape that showed.
  std::optional<std::string> cursor;
  /// For display only.
  std::optional<std::string> shape_name;
  /// The system's pointer scale when the frame was taken; only the captured bitmap heeds it.
  std::optional<double> shape_scale;
  CursorStyle style;
  JSON_FIELDS(at, cursor, shape_name, shape_scale, (style, flatten))

  bool operator==(const CursorMark&) const = default;
};

/// The pointer at the frame's scale, in frame pixels a point (one when it isn't known). Empty when the style is off or
/// "arrowhead", or when not even the drawn arrow fits between 4 pixels a height and the size bound. A captured bitmap
/// that can't be had or sized falls back on the drawn arrow. Only reads the registry.
std::optional<PointerSprite> render_mark_in(const CursorMark& mark, const Registry& registry, double scale);

/// The pointer as a layer over the frame, with its hotspot on the mark.
std::optional<image::FlattenLayers::Mark> mark_layer(const CursorMark& mark, const Registry& registry, double scale);

}  // namespace velnor::cursor
