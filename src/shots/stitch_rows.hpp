#pragma once

#include <cstdint>

/// What the stitcher's files share about comparing rows of signatures.
namespace velnor::shots::stitch {

/// Two rows look alike when their cells differ by at most this much a bucket on average.
inline constexpr std::uint32_t kRowTolerance = 3;

/// The sum of the absolute differences of two rows' cells.
std::uint32_t row_distance(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t buckets);

}  // namespace velnor::shots::stitch
