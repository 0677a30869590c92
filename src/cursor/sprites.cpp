#include "cursor/sprites.hpp"

#include <algorithm>

#include "cursor/raster.hpp"
#include "cursor/silhouette.hpp"
#include "image/png.hpp"

namespace velnor::cursor {
namespace {

/// Pixels a nominal height of the pictures that pages show.
constexpr double kSpritePx = 88;

std::optional<SpriteInfo> captured_info(const choice::Captured& captured, const Registry& registry) {
  const auto png = registry.png(captured.id);
  if (!png) return std::nullopt;
  return SpriteInfo{.png = image::png_data_url(*png),
                    .box = {captured.entry.size_pt[0] / kNominalHeightPt, captured.entry.size_pt[1] / kNominalHeightPt},
                    .hotspot = captured.entry.hotspot,
                    .captured = true};
}

}  // namespace

DrawingChoice ladder(const std::optional<std::string>& shape, std::string_view texture, const Registry& registry) {
  if (texture == kArrowhead) return choice::Arrowhead{};
  auto entry = shape ? registry.meta(*shape) : std::nullopt;
  if (!entry) return choice::Default{};
  if (entry->name && texture != kCaptured && silhouette(*entry->name)) return choice::Drawn{*entry->name};
  return choice::Captured{*shape, *std::move(entry)};
}

std::optional<SpriteInfo> drawn_info(const CursorStyle& style, std::string_view name) {
  const auto sprite = render_shape(style, name, kSpritePx);
  if (!sprite) return std::nullopt;
  const auto png = image::encode_png_with(sprite->pixels, image::PngCompression::fast);
  if (!png) return std::nullopt;
  const double width = sprite->pixels.width;
  const double height = sprite->pixels.height;
  return SpriteInfo{.png = image::png_data_url(*png),
                    .box = {width / kSpritePx, height / kSpritePx},
                    .hotspot = {sprite->hotspot.x / width, sprite->hotspot.y / height},
                    .captured = false};
}

std::optional<SpriteInfo> sprite_info(const std::optional<std::string>& shape, std::string_view texture,
                                      const Registry& registry) {
  const CursorStyle style{.texture = std::string(texture)};
  return picture_of<SpriteInfo>(
      ladder(shape, texture, registry), [&](std::string_view name) { return drawn_info(style, name); },
      [&](const choice::Captured& captured) { return captured_info(captured, registry); });
}

Catalog catalog(const std::optional<std::string>& shape, const std::optional<std::string>& texture,
                const Registry& registry, platform::Cursor& system) {
  std::vector<std::pair<std::string_view, std::string_view>> rows;
  // Only the rows that are kept are drawn, and the system is asked only when the captured row could be kept.
  const auto wanted = [&](std::string_view id) { return !texture || *texture == id; };
  if (wanted(kCaptured) && (shape || system.read_shape().transform(is_visible).value_or(false)))
    rows.emplace_back(kCaptured, kCapturedLabel);
  for (const ColourTexture& row : kColourTextures) {
    if (wanted(row.id)) rows.emplace_back(row.id, row.label);
  }
  if (wanted(kArrowhead)) rows.emplace_back(kArrowhead, kArrowheadLabel);

  Catalog catalog;
  for (const auto& [id, label] : rows) {
    catalog.textures.push_back({.id = std::string(id),
                                .label = std::string(label),
                                .sprite = sprite_info(shape, id, registry),
                                .pointer = id == kArrowhead ? std::optional<std::string>(kArrowhead) : std::nullopt});
  }
  return catalog;
}

}  // namespace velnor::cursor
