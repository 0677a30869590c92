#include "cursor/shape.hpp"

#include <cmath>

#include "base/crypto.hpp"
#include "base/numbers.hpp"

namespace velnor::cursor {
namespace {

constexpr std::size_t kIdDigits = 12;
constexpr double kSmallestScale = 0.05;
constexpr double kLargestPoints = 128;
constexpr double kPixelsPerPoint = 2;

void append_little_endian(std::string& bytes, std::integral auto number) {
  for (std::size_t i = 0; i < sizeof number; ++i) bytes.push_back(static_cast<char>(number >> (8 * i)));
}

}  // namespace

std::string shape_id(const NativeShape& shape) {
  std::string content(shape.bitmap.bytes.begin(), shape.bitmap.bytes.end());
  append_little_endian(content, shape.bitmap.width);
  append_little_endian(content, shape.bitmap.height);
  append_little_endian(content, round_to<std::int64_t>(shape.hotspot.x * 1000));
  append_little_endian(content, round_to<std::int64_t>(shape.hotspot.y * 1000));
  return "c" + crypto::sha256_hex(content).substr(0, kIdDigits);
}

bool is_visible(const NativeShape& shape) {
  const image::Bytes& bytes = shape.bitmap.bytes;
  for (std::size_t alpha = 3; alpha < bytes.size(); alpha += image::kBytesPerPixel) {
    if (bytes[alpha] != 0) return true;
  }
  return false;
}

double pointer_scale(const NativeShape& shape) {
  return std::isfinite(shape.scale) && shape.scale > kSmallestScale ? shape.scale : 1;
}

std::optional<NormalizedShape> normalize(const NativeShape& shape, const NameTable& names) {
  const double width = shape.width_pt / pointer_scale(shape);
  const double height = shape.height_pt / pointer_scale(shape);
  if (!(width > 0 && width <= kLargestPoints && height > 0 && height <= kLargestPoints)) return std::nullopt;

  const auto pixels = [](double points) { return std::max(1u, round_to<std::uint32_t>(kPixelsPerPoint * points)); };
  auto sprite = image::resample(shape.bitmap, pixels(width), pixels(height));
  if (!sprite) return std::nullopt;
  Meta meta{.hotspot = {shape.hotspot.x / shape.bitmap.width, shape.hotspot.y / shape.bitmap.height},
            .name = names.resolve_name(*sprite),
            .size_pt = {width, height}};
  return NormalizedShape{std::move(*sprite), std::move(meta)};
}

}  // namespace velnor::cursor
