#include "image/capture_shot.hpp"

#include <thread>

#include "base/logging.hpp"
#include "image/png.hpp"

namespace velnor::image {
namespace {

constexpr logging::Logger kLog{"velnor::capture_shot"};

PixelRect area_of(const auto& frame, std::optional<PixelRect> rect) {
  return rect.value_or(PixelRect{0, 0, frame.width, frame.height}).clamped(frame.width, frame.height);
}

Result<std::string> timed_png(std::string_view what, const BgraView& frame, std::optional<PixelRect> rect,
                              PngCompression compression) {
  const Instant start = Instant::clock::now();
  const RgbaImage picture = crop_to_rgba(frame, area_of(frame, rect));
  const Instant converted = Instant::clock::now();
  auto png = encode_png_with(picture, compression);
  kLog.debug("{} {}x{}: bgra→rgba {:.3f}ms, deflate {:.3f}ms", what, picture.width, picture.height,
             (converted - start) / 1.0ms, (Instant::clock::now() - converted) / 1.0ms);
  return png;
}

/// `picture` is the frame's `area`.
Result<std::string> flatten(RgbaImage picture, const PixelRect& area, const FlattenLayers& layers) {
  const Origin origin{area.x, area.y};
  if (layers.mark) composite_layer(picture, origin, layers.mark->sprite, layers.mark->origin);
  if (layers.ink) composite_layer(picture, origin, *layers.ink, {});
  return encode_png_with(picture, PngCompression::fast);
}

}  // namespace

Result<std::string> preview_png(const BgraView& frame) {
  return timed_png("preview png", frame, std::nullopt, PngCompression::fastest);
}

Result<std::string> frame_to_png_rect(const BgraView& frame, std::optional<PixelRect> rect) {
  return timed_png("png", frame, rect, PngCompression::fast);
}

Result<std::string> frame_to_png(const BgraView& frame, std::optional<Region> region) {
  return frame_to_png_rect(frame, region ? region_to_pixels(*region, frame.width, frame.height) : std::nullopt);
}

Result<std::string> composite_flattened_png(const BgraView& frame, const FlattenLayers& layers,
                                            std::optional<PixelRect> rect) {
  const PixelRect area = area_of(frame, rect);
  return flatten(crop_to_rgba(frame, area), area, layers);
}

Result<Reflattened> reflatten_png(const RgbaImage& base, const FlattenLayers& layers, std::optional<PixelRect> rect) {
  const PixelRect area = area_of(base, rect);
  const RgbaImage picture = crop(base, area);
  if (!layers.mark && !layers.ink) {
    std::string clean = TRY(encode_png_with(picture, PngCompression::fast));
    return Reflattened{clean, std::move(clean)};
  }
  // Deflating is most of the work: the two pictures are encoded side by side.
  Result<std::string> clean;
  Result<std::string> flattened;
  {
    const std::jthread encoding([&] { clean = encode_png_with(picture, PngCompression::fast); });
    flattened = flatten(picture, area, layers);
  }
  return Reflattened{TRY(std::move(clean)), TRY(std::move(flattened))};
}

}  // namespace velnor::image
