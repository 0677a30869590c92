#include "image/pixels.hpp"

#include <algorithm>
#include <cmath>

namespace velnor::image {
namespace {

constexpr std::uint32_t kLumaColumns = 320;

void swap_red_and_blue(std::span<std::uint8_t> pixels) {
  for (std::size_t i = 0; i + kBytesPerPixel <= pixels.size(); i += kBytesPerPixel) std::swap(pixels[i], pixels[i + 2]);
}

RgbaImage copy_rows(std::span<const std::uint8_t> pixels, std::size_t frame_width, const PixelRect& rect) {
  RgbaImage copy{rect.width, rect.height};
  copy.bytes.reserve(copy.offset(0, rect.height));
  for (std::size_t y = rect.y; y < rect.y + rect.height; ++y) {
    const auto row = pixels.subspan((y * frame_width + rect.x) * kBytesPerPixel, rect.width * kBytesPerPixel);
    copy.bytes.insert(copy.bytes.end(), row.begin(), row.end());
  }
  return copy;
}

std::uint32_t nearest_edge(double fraction, std::uint32_t size) {
  return fraction > 0 ? static_cast<std::uint32_t>(std::round(std::min(fraction, 1.0) * size)) : 0;
}

void blend(std::uint8_t* under, const std::uint8_t* over) {
  const unsigned alpha = over[3];
  if (alpha == 0) return;
  for (int c = 0; c < 3; ++c)
    under[c] = static_cast<std::uint8_t>((over[c] * alpha + under[c] * (255 - alpha) + 127) / 255);
}

/// The two source pixels around a target pixel's centre, along one axis.
struct Neighbours {
  Neighbours(std::uint32_t index, std::uint32_t from, std::uint32_t to) {
    const double centre = std::clamp(static_cast<double>(from) / to * (index + 0.5) - 0.5, 0.0, from - 1.0);
    first = static_cast<std::uint32_t>(centre);
    second = std::min(first + 1, from - 1);
    weight = centre - first;
  }

  double mix(double a, double b) const { return (1 - weight) * a + weight * b; }

  std::uint32_t first;
  std::uint32_t second;
  double weight;
};

}  // namespace

PixelRect PixelRect::clamped(std::uint32_t frame_width, std::uint32_t frame_height) const {
  if (frame_width == 0 || frame_height == 0) return {};
  const std::uint32_t left = std::min(x, frame_width - 1);
  const std::uint32_t top = std::min(y, frame_height - 1);
  return {left, top, std::clamp(width, 1u, frame_width - left), std::clamp(height, 1u, frame_height - top)};
}

std::optional<PixelRect> region_to_pixels(const Region& region, std::uint32_t width, std::uint32_t height) {
  const std::uint32_t left = nearest_edge(region.x, width);
  const std::uint32_t top = nearest_edge(region.y, height);
  const std::uint32_t right = nearest_edge(region.right(), width);
  const std::uint32_t bottom = nearest_edge(region.bottom(), height);
  if (left >= right || top >= bottom) return std::nullopt;
  return PixelRect{left, top, right - left, bottom - top};
}

Bytes bgra_to_rgba(std::span<const std::uint8_t> bgra) {
  Bytes rgba(bgra.begin(), bgra.end());
  swap_red_and_blue(rgba);
  return rgba;
}

RgbaImage crop_to_rgba(const BgraView& frame, const PixelRect& rect) {
  RgbaImage picture = copy_rows(frame.bytes, frame.width, rect.clamped(frame.width, frame.height));
  swap_red_and_blue(picture.bytes);
  return picture;
}

RgbaImage crop(const RgbaImage& picture, const PixelRect& rect) {
  return copy_rows(picture.bytes, picture.width, rect.clamped(picture.width, picture.height));
}

void composite_layer(RgbaImage& picture, Origin picture_origin, const RgbaImage& layer, Origin layer_origin) {
  // An origin made from a wild coordinate can be anywhere, and must not overflow below.
  const auto near = [](std::int64_t coordinate) {
    return std::clamp<std::int64_t>(coordinate, -(1LL << 40), 1LL << 40);
  };
  const std::int64_t left = near(layer_origin.x) - near(picture_origin.x);
  const std::int64_t top = near(layer_origin.y) - near(picture_origin.y);
  const std::int64_t right = std::min<std::int64_t>(left + layer.width, picture.width);
  const std::int64_t bottom = std::min<std::int64_t>(top + layer.height, picture.height);
  for (auto y = std::max<std::int64_t>(top, 0); y < bottom; ++y) {
    for (auto x = std::max<std::int64_t>(left, 0); x < right; ++x) {
      blend(&picture.bytes[picture.offset(x, y)], &layer.bytes[layer.offset(x - left, y - top)]);
    }
  }
}

std::optional<RgbaImage> resample(const RgbaImage& source, std::uint32_t width, std::uint32_t height) {
  if (!source.valid() || width == 0 || height == 0) return std::nullopt;
  if (width == source.width && height == source.height) return crop(source, {0, 0, width, height});

  RgbaImage target{width, height};
  target.bytes.reserve(target.offset(0, height));
  for (std::uint32_t y = 0; y < height; ++y) {
    const Neighbours rows(y, source.height, height);
    for (std::uint32_t x = 0; x < width; ++x) {
      const Neighbours columns(x, source.width, width);
      for (std::size_t channel = 0; channel < kBytesPerPixel; ++channel) {
        const auto along = [&](std::uint32_t row) {
          return columns.mix(source.bytes[source.offset(columns.first, row) + channel],
                             source.bytes[source.offset(columns.second, row) + channel]);
        };
        target.bytes.push_back(static_cast<std::uint8_t>(std::round(rows.mix(along(rows.first), along(rows.second)))));
      }
    }
  }
  return target;
}

LumaRaster downscale_luma(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                          LumaWeights weights) {
  const std::uint32_t factor = std::max(1u, width / kLumaColumns);
  LumaRaster raster{(width + factor - 1) / factor, (height + factor - 1) / factor};
  raster.bytes.reserve(std::size_t{raster.width} * raster.height);
  for (std::uint64_t row = 0; row < raster.height; ++row) {
    const std::uint64_t top = row * height / raster.height;
    const std::uint64_t bottom = (row + 1) * height / raster.height;
    for (std::uint64_t column = 0; column < raster.width; ++column) {
      const std::uint64_t left = column * width / raster.width;
      const std::uint64_t right = (column + 1) * width / raster.width;
      std::uint32_t sum = 0;
      for (auto y = top; y < bottom; ++y) {
        for (auto x = left; x < right; ++x) {
          const auto pixel = pixels.subspan((y * width + x) * kBytesPerPixel, kBytesPerPixel);
          sum += static_cast<std::uint32_t>(weights[0] * pixel[0] + weights[1] * pixel[1] + weights[2] * pixel[2]);
        }
      }
      raster.bytes.push_back(static_cast<std::uint8_t>(sum / ((bottom - top) * (right - left))));
    }
  }
  return raster;
}

}  // namespace velnor::image
