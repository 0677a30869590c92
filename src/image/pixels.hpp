#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/rect.hpp"

/// Pixel work without state. Every picture has 8 bits a channel and packed rows, and holds all the bytes that its size
/// calls for.
namespace velnor::image {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kBytesPerPixel = 4;

/// Red, green, blue and alpha; the colour is not premultiplied.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Bytes bytes;

  bool operator==(const RgbaImage&) const = default;

  /// Whether it has at least one pixel, and bytes for all of them.
  bool valid() const { return width > 0 && height > 0 && bytes.size() / kBytesPerPixel / width >= height; }
  /// Where a pixel starts in `bytes`.
  std::size_t offset(std::size_t x, std::size_t y) const { return (y * width + x) * kBytesPerPixel; }
};

/// Borrows the pixels of a captured frame: blue, green, red and alpha.
struct BgraView {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> bytes;
};

struct PixelRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const PixelRect&) const = default;

  /// Lies inside the frame and covers at least one pixel, unless the frame itself is empty.
  PixelRect clamped(std::uint32_t frame_width, std::uint32_t frame_height) const;
};

/// A part of a frame, as fractions of its size.
using Region = Rect;

/// Empty for a region that covers no pixel.
std::optional<PixelRect> region_to_pixels(const Region& region, std::uint32_t width, std::uint32_t height);

Bytes bgra_to_rgba(std::span<const std::uint8_t> bgra);

/// These clamp the rectangle first.
RgbaImage crop_to_rgba(const BgraView& frame, const PixelRect& rect);
RgbaImage crop(const RgbaImage& picture, const PixelRect& rect);

/// Where a picture's top left corner stands in the full frame.
struct Origin {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

/// Lays `layer` over `picture`, whose own alpha stays as it is.
void composite_layer(RgbaImage& picture, Origin picture_origin, const RgbaImage& layer, Origin layer_origin);

/// Bilinear, each channel by itself. Empty when the source is not valid or the new size has no pixels.
std::optional<RgbaImage> resample(const RgbaImage& source, std::uint32_t width, std::uint32_t height);

/// One byte of brightness for each cell.
struct LumaRaster {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Bytes bytes;
};

/// The weights of a pixel's first three bytes.
using LumaWeights = std::array<float, 3>;
inline constexpr LumaWeights kRgbaLuma{0.299f, 0.587f, 0.114f};
inline constexpr LumaWeights kBgraLuma{0.114f, 0.587f, 0.299f};

/// Averages a wide picture down to roughly 320 columns.
LumaRaster downscale_luma(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                          LumaWeights weights);

}  // namespace velnor::image
