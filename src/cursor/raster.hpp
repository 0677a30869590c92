#pragma once

#include <optional>
#include <string_view>

#include "base/rect.hpp"
#include "cursor/textures.hpp"
#include "image/pixels.hpp"

namespace velnor::cursor {

/// A small picture of the pointer and the pixel that marks where it points.
struct PointerSprite {
  image::RgbaImage pixels;
  /// In the picture's pixels.
  Point hotspot;

  bool operator==(const PointerSprite&) const = default;
};

/// Drawn pictures grow no larger than this on either side, whatever the scale that a stored record asks for.
inline constexpr std::uint32_t kMaxSpriteSide = 4096;

/// The silhouette of a CSS cursor keyword, filled in the style's texture and ringed by its outline colour, at `px`
/// pixels a nominal pointer height and faded by the style's opacity. Only texture and opacity are read. Empty for a
/// name without a silhouette, for fewer than 4 pixels a height, and for a picture above the size bound.
std::optional<PointerSprite> render_shape(const CursorStyle& style, std::string_view name, double px);

}  // namespace velnor::cursor
