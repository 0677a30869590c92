#include <algorithm>

#include "platform/linux/text_recognition.hpp"

namespace velnor::platform {
namespace {

/// Rows that two bands share, in the picture's pixels: a line lower than this is whole in one of them.
constexpr std::uint32_t kBandOverlap = 128;
/// A band's own rows are at least this many, so that a short picture is read in one go, and a screen of 1080 rows can
/// still be shared by seven readers.
constexpr std::uint32_t kMinBandStep = 150;

}  // namespace

std::vector<TextBand> text_bands(std::uint32_t height, std::uint32_t longest, std::uint32_t readers) {
  if (height <= longest && (readers <= 1 || height < 2 * kMinBandStep)) return {{0, height, 0, height}};
  const std::uint32_t span = height - std::min(height, kBandOverlap);
  const std::uint32_t needed = (span + (longest - kBandOverlap) - 1) / (longest - kBandOverlap);
  const std::uint32_t count = std::max({needed, std::min(readers, height / kMinBandStep), 1u});
  const std::uint32_t step = (span + count - 1) / count;
  std::vector<TextBand> bands;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t start = i * step;
    const bool last = i + 1 == count;
    const std::uint32_t end = last ? height : std::min(height, start + step + kBandOverlap);
    bands.push_back({start, end, i == 0 ? 0 : start + kBandOverlap / 2, last ? height : end - kBandOverlap / 2});
  }
  return bands;
}

}  // namespace velnor::platform
