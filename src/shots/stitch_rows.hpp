#pragma once

#include <algorithm>
#include <cstdint>

/// What the stitcher's files share about comparing rows of signatures.
namespace velnor::shots::stitch {

/// Two rows look alike when their cells differ by at most this much a bucket on average.
inline constexpr std::uint32_t kRowTolerance = 3;
/// A tile lower than this can't be aligned.
inline constexpr std::uint32_t kMinTileRows = 32;
/// Under this many informative rows, a share of matches tells nothing.
inline constexpr std::uint32_t kMinCounted = 8;
/// The least share of matching rows that joins two places.
inline constexpr float kMinScore = 0.75f;

/// Matches over counted rows, in single precision; 0 when too few rows were counted to tell.
inline float share(std::uint32_t matches, std::uint32_t counted) {
  return counted < kMinCounted ? 0.0f : static_cast<float>(matches) / static_cast<float>(counted);
}

/// Every that-many rows of a range of `n` rows is looked at.
inline std::uint32_t sampling_step(std::uint32_t n) { return std::max<std::uint32_t>(1, n / 256); }

inline std::uint32_t saturating_sub(std::uint32_t a, std::uint64_t b) {
  return a > b ? static_cast<std::uint32_t>(a - b) : 0;
}

/// The sum of the absolute differences of two rows' cells.
std::uint32_t row_distance(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t buckets);

}  // namespace velnor::shots::stitch
