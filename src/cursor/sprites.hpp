#pragma once

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cursor/registry.hpp"
#include "cursor/textures.hpp"

namespace velnor::cursor {

/// One picture of the pointer, for a page.
struct SpriteInfo {
  /// A `data:` URL of the PNG file.
  std::string png;
  /// Width and height in nominal pointer heights.
  std::array<double, 2> box{};
  /// As fractions of the picture's width and height.
  std::array<double, 2> hotspot{};
  /// The registry's own bitmap, rather than a drawn silhouette.
  bool captured = false;
  JSON_FIELDS(png, box, hotspot, captured)

  bool operator==(const SpriteInfo&) const = default;
};

/// How a shape is shown in a texture.
namespace choice {
/// The overlay's live pointer, drawn by the overlay and not here.
struct Arrowhead {};
/// The drawn arrow, for a shape that isn't known.
struct Default {};
struct Drawn {
  std::string name;
};
struct Captured {
  std::string id;
  Meta entry;
};
}  // namespace choice

using DrawingChoice = std::variant<choice::Arrowhead, choice::Default, choice::Drawn, choice::Captured>;

/// A colour texture repaints a shape only when it was recognised as a cursor with a silhouette; any other known shape
/// keeps its own bitmap in every texture.
DrawingChoice ladder(const std::optional<std::string>& shape, std::string_view texture, const Registry& registry);

/// What a choice comes to: nothing for the arrowhead, else `drawn` of a silhouette's name or `captured` of the
/// registry's bitmap, and the drawn "default" arrow wherever either gives nothing.
template <class Picture>
std::optional<Picture> picture_of(const DrawingChoice& choice, auto drawn, auto captured) {
  if (std::holds_alternative<choice::Arrowhead>(choice)) return std::nullopt;
  std::optional<Picture> picture;
  if (const auto* named = std::get_if<choice::Drawn>(&choice)) picture = drawn(named->name);
  if (const auto* bitmap = std::get_if<choice::Captured>(&choice)) picture = captured(*bitmap);
  return picture ? picture : drawn("default");
}

/// The silhouette of `name` in the style, at 88 pixels a nominal height. Empty for a name without one.
std::optional<SpriteInfo> drawn_info(const CursorStyle& style, std::string_view name);

/// A known shape falls back on the drawn arrow when its bitmap is missing, and so does an unknown one. Empty only for
/// "arrowhead".
std::optional<SpriteInfo> sprite_info(const std::optional<std::string>& shape, std::string_view texture,
                                      const Registry& registry);

/// One row of the texture catalogue.
struct TextureInfo {
  std::string id;
  std::string label;
  std::optional<SpriteInfo> sprite;
  /// The live overlay pointer that the row stands for.
  std::optional<std::string> pointer;
  JSON_FIELDS(id, label, (sprite, or_null), pointer)

  bool operator==(const TextureInfo&) const = default;
};

struct Catalog {
  double nominal_height = kNominalHeightPt;
  std::vector<TextureInfo> textures;
  JSON_FIELDS(nominal_height, textures)
};

/// What each texture makes of `shape`, or of the default arrow without one, for the settings page. The captured row is
/// offered for a given shape, or while the system shows a visible pointer. `texture` keeps only the row of that id.
/// Drawn afresh on each call, on the calling thread.
Catalog catalog(const std::optional<std::string>& shape, const std::optional<std::string>& texture,
                const Registry& registry, platform::Cursor& system);

}  // namespace velnor::cursor
