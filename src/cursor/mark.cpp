#include "cursor/mark.hpp"

#include <algorithm>
#include <cmath>

#include "base/numbers.hpp"
#include "cursor/sprites.hpp"
#include "image/png.hpp"

namespace velnor::cursor {
namespace {

constexpr double kSmallestScale = 0.1;
constexpr double kSmallestShapeScale = 0.05;
constexpr double kSmallestSide = 2;

/// The registry's bitmap sized for the frame, or empty when it can't be had or would be too small or too large.
std::optional<PointerSprite> captured_sprite(const choice::Captured& captured, const Registry& registry,
                                             const CursorMark& mark, const CursorStyle& style, double scale) {
  const double shape_scale = mark.shape_scale.value_or(0);
  const double k =
      shape_scale > kSmallestShapeScale && std::isfinite(shape_scale) ? style.size * shape_scale : style.size;
  const auto side = [&](double points) { return std::max(1.0, std::round(points * scale * k)); };
  const double wide = side(captured.entry.size_pt[0]);
  const double tall = side(captured.entry.size_pt[1]);
  const auto fits = [](double pixels) { return pixels >= kSmallestSide && pixels <= kMaxSpriteSide; };
  if (!fits(wide) || !fits(tall)) return std::nullopt;

  const auto png = registry.png(captured.id);
  const auto bitmap = png ? image::decode_rgba_png(*png) : std::nullopt;
  auto pixels = bitmap ? image::resample(*bitmap, static_cast<std::uint32_t>(wide), static_cast<std::uint32_t>(tall))
                       : std::nullopt;
  if (!pixels) return std::nullopt;
  if (style.opacity < 1) {
    for (std::size_t alpha = 3; alpha < pixels->bytes.size(); alpha += image::kBytesPerPixel) {
      pixels->bytes[alpha] =
          static_cast<std::uint8_t>(std::min(255, round_to<int>(pixels->bytes[alpha] * style.opacity)));
    }
  }
  return PointerSprite{*std::move(pixels), {captured.entry.hotspot[0] * wide, captured.entry.hotspot[1] * tall}};
}

}  // namespace

std::optional<PointerSprite> render_mark_in(const CursorMark& mark, const Registry& registry, double scale) {
  if (mark.style.off) return std::nullopt;
  CursorStyle style = mark.style;
  style.size = std::clamp(style.size, 0.5, 4.0);
  style.opacity = std::clamp(style.opacity, 0.05, 1.0);
  const double frame_scale = std::isnan(scale) ? kSmallestScale : std::max(scale, kSmallestScale);
  const double px = frame_scale * style.size * kNominalHeightPt;

  return picture_of<PointerSprite>(
      ladder(mark.cursor, style.texture, registry),
      [&](std::string_view name) { return render_shape(style, name, px); },
      [&](const choice::Captured& captured) { return captured_sprite(captured, registry, mark, style, frame_scale); });
}

std::optional<image::FlattenLayers::Mark> mark_layer(const CursorMark& mark, const Registry& registry, double scale) {
  auto sprite = render_mark_in(mark, registry, scale);
  if (!sprite) return std::nullopt;
  const image::Origin origin{round_to<std::int64_t>(mark.at[0] - sprite->hotspot.x),
                             round_to<std::int64_t>(mark.at[1] - sprite->hotspot.y)};
  return image::FlattenLayers::Mark{std::move(sprite->pixels), origin};
}

}  // namespace velnor::cursor
