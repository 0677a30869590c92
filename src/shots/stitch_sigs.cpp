#include <emmintrin.h>

#include <algorithm>
#include <cstdlib>

#include "shots/stitch.hpp"
#include "shots/stitch_rows.hpp"

namespace velnor::shots::stitch {
namespace {

// The luma of one pixel, in single precision with the products added in this order, truncated. The vector form below
// must give the same value: no fused multiply-add (the build turns contraction off), the same operations in the same
// order, the same truncation.
constexpr float kRed = 0.299f;
constexpr float kGreen = 0.587f;
constexpr float kBlue = 0.114f;

std::uint32_t luma(const std::uint8_t* pixel) {
  const float sum = (static_cast<float>(pixel[0]) * kRed + static_cast<float>(pixel[1]) * kGreen) +
                    static_cast<float>(pixel[2]) * kBlue;
  return static_cast<std::uint32_t>(sum);
}

/// The sum of the truncated lumas of `count` pixels.
std::uint32_t luma_sum(const std::uint8_t* pixels, std::uint32_t count) {
  const __m128i low_byte = _mm_set1_epi32(0xff);
  const __m128 red = _mm_set1_ps(kRed);
  const __m128 green = _mm_set1_ps(kGreen);
  const __m128 blue = _mm_set1_ps(kBlue);
  __m128i lanes = _mm_setzero_si128();
  std::uint32_t x = 0;
  for (; x + 4 <= count; x += 4) {
    const __m128i quad = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + std::size_t{x} * 4));
    const __m128 r = _mm_cvtepi32_ps(_mm_and_si128(quad, low_byte));
    const __m128 g = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(quad, 8), low_byte));
    const __m128 b = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(quad, 16), low_byte));
    const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(r, red), _mm_mul_ps(g, green)), _mm_mul_ps(b, blue));
    lanes = _mm_add_epi32(lanes, _mm_cvttps_epi32(sum));
  }
  alignas(16) std::uint32_t parts[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(parts), lanes);
  std::uint32_t total = parts[0] + parts[1] + parts[2] + parts[3];
  for (; x < count; ++x) total += luma(pixels + std::size_t{x} * 4);
  return total;
}

bool spread_is_wide(const std::uint8_t* cells, std::uint32_t buckets) {
  const auto [low, high] = std::minmax_element(cells, cells + buckets);
  return *high - *low >= 9;
}

}  // namespace

std::uint32_t row_distance(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t buckets) {
  std::uint32_t total = 0;
  std::uint32_t k = 0;
  __m128i lanes = _mm_setzero_si128();
  for (; k + 16 <= buckets; k += 16) {
    const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
    const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
    lanes = _mm_add_epi64(lanes, _mm_sad_epu8(left, right));
  }
  total = static_cast<std::uint32_t>(_mm_cvtsi128_si32(lanes)) +
          static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(lanes, 8)));
  for (; k < buckets; ++k) total += static_cast<std::uint32_t>(std::abs(int{a[k]} - int{b[k]}));
  return total;
}

bool RowsView::usable() const { return width > 0 && height > 0 && bytes.size() == std::size_t{width} * height * 4; }

std::optional<Sigs> Sigs::of(RowsView picture) {
  if (!picture.usable()) return std::nullopt;
  Sigs sigs;
  sigs.rows = picture.height;
  sigs.buckets = std::min(picture.width, kMaxBuckets);
  sigs.cells.resize(std::size_t{sigs.rows} * sigs.buckets);
  sigs.flags.resize(sigs.rows);

  std::vector<std::uint32_t> edges(sigs.buckets + 1);
  for (std::uint32_t k = 0; k <= sigs.buckets; ++k) {
    edges[k] = static_cast<std::uint32_t>(std::uint64_t{picture.width} * k / sigs.buckets);
  }
  for (std::uint32_t y = 0; y < sigs.rows; ++y) {
    const std::uint8_t* row = picture.row(y);
    std::uint8_t* cells = sigs.cells.data() + std::size_t{y} * sigs.buckets;
    for (std::uint32_t k = 0; k < sigs.buckets; ++k) {
      const std::uint32_t begin = edges[k];
      const std::uint32_t end = std::max(edges[k + 1], begin + 1);
      cells[k] = static_cast<std::uint8_t>(luma_sum(row + std::size_t{begin} * 4, end - begin) / (end - begin));
    }
    const bool busy = spread_is_wide(cells, sigs.buckets) ||
                      (y > 0 && row_distance(cells, cells - sigs.buckets, sigs.buckets) > kRowTolerance * sigs.buckets);
    sigs.flags[y] = busy ? 1 : 0;
  }
  return sigs;
}

bool Sigs::matches(const Sigs& a, std::uint32_t i, const Sigs& b, std::uint32_t j) {
  if (i >= a.rows || j >= b.rows || a.buckets != b.buckets) return false;
  return row_distance(a.cells_of(i), b.cells_of(j), a.buckets) <= kRowTolerance * a.buckets;
}

void Sigs::extend(Sigs& target, const Sigs& source, std::uint32_t first, std::uint32_t count) {
  if (target.buckets != source.buckets || std::uint64_t{first} + count > source.rows) return;
  const auto cells = source.cells.begin() + std::ptrdiff_t{first} * source.buckets;
  target.cells.insert(target.cells.end(), cells, cells + std::ptrdiff_t{count} * source.buckets);
  const auto flags = source.flags.begin() + first;
  target.flags.insert(target.flags.end(), flags, flags + count);
  target.rows += count;
}

}  // namespace velnor::shots::stitch
