#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "shots/stitch.hpp"
#include "shots/stitch_rows.hpp"

// How two tiles line up: the shift that their row signatures agree on, checked on pixels, and the fixed rows and
// columns around the part that scrolls.
namespace velnor::shots::stitch {
namespace {

constexpr std::uint32_t kRivalDistance = 8;
constexpr float kClearLead = 0.08f;
constexpr float kSameContent = 0.98f;
constexpr std::uint32_t kSampledRows = 12;
constexpr std::uint32_t kGoodRowsNeeded = 9;
constexpr int kPixelTolerance = 8;
constexpr double kBadPixelShare = 0.05;
/// Fewer disagreeing rows than this could be a caret or a cursor; a scroll bar's thumb and arrows are longer.
constexpr std::uint32_t kLeastStillRows = 4;

/// The rows kept clear of the last shifts tried, and of the body beyond a shift: 15 %, at least 8.
std::uint32_t margin(std::uint32_t rows) {
  return std::max<std::uint32_t>(8, static_cast<std::uint32_t>(std::floor(0.15 * rows)));
}

bool pixels_differ(const std::uint8_t* a, const std::uint8_t* b) {
  for (int c = 0; c < 3; ++c) {
    if (std::abs(int{a[c]} - int{b[c]}) > kPixelTolerance) return true;
  }
  return false;
}

bool rows_agree(const std::uint8_t* later, const std::uint8_t* earlier, std::uint32_t pixels,
                std::uint32_t later_width) {
  if (later_width == 0) return false;
  std::uint32_t bad = 0;
  for (std::uint32_t x = 0; x < pixels; ++x) {
    if (pixels_differ(later + std::size_t{x} * 4, earlier + std::size_t{x} * 4)) ++bad;
  }
  return static_cast<double>(bad) <= static_cast<double>(later_width) * kBadPixelShare;
}

}  // namespace

std::optional<std::uint32_t> clear_winner(std::span<const float> scores, std::uint32_t first) {
  if (scores.empty()) return std::nullopt;
  std::size_t best = 0;
  for (std::size_t i = 1; i < scores.size(); ++i) {
    if (scores[i] > scores[best]) best = i;
  }
  float rival = 0.0f;
  for (std::size_t i = 0; i < scores.size(); ++i) {
    if ((i > best ? i - best : best - i) >= kRivalDistance) rival = std::max(rival, scores[i]);
  }
  if (scores[best] - rival < kClearLead) return std::nullopt;
  return first + static_cast<std::uint32_t>(best);
}

float score_at(const Sigs& earlier, const Sigs& later, std::uint32_t shift, std::uint32_t first, std::uint32_t end,
               std::uint32_t limit) {
  std::uint32_t counted = 0;
  std::uint32_t matches = 0;
  for (std::uint64_t i = first; i < end && i + shift < limit && i < later.rows; ++i) {
    const auto row = static_cast<std::uint32_t>(i);
    if (!later.informative(row)) continue;
    ++counted;
    if (Sigs::matches(later, row, earlier, row + shift)) ++matches;
  }
  return share(matches, counted);
}

bool verify_pixels(RowsView earlier, RowsView later, std::uint32_t shift, std::uint32_t first, std::uint32_t end,
                   std::uint32_t limit) {
  const std::uint32_t high = std::min(end, saturating_sub(limit, shift));
  if (high <= first) return false;
  const std::uint32_t n = high - first;
  const std::uint32_t samples = std::min(n, kSampledRows);
  const std::uint32_t pixels = std::min(earlier.width, later.width);
  std::uint32_t good = 0;
  for (std::uint32_t j = 0; j < samples; ++j) {
    const auto row = static_cast<std::uint32_t>(first + (std::uint64_t{n / 2} + std::uint64_t{j} * n) / samples);
    if (row >= later.height || std::uint64_t{row} + shift >= earlier.height) continue;
    if (rows_agree(later.row(row), earlier.row(row + shift), pixels, later.width)) ++good;
  }
  return good >= std::min(n, kGoodRowsNeeded);
}

std::optional<Overlap> align_with(RowsView earlier, const Sigs& earlier_sigs, RowsView later, const Sigs& later_sigs) {
  const std::uint32_t h = earlier.height;
  if (later.height != h || h < kMinTileRows || later.width != earlier.width) return std::nullopt;
  if (earlier_sigs.rows != h || later_sigs.rows != h) return std::nullopt;

  // The same content: nearly every informative row in place, or the very same bytes.
  std::uint32_t counted = 0;
  std::uint32_t matches = 0;
  for (std::uint32_t i = 0; i < h; ++i) {
    if (!later_sigs.informative(i)) continue;
    ++counted;
    if (Sigs::matches(later_sigs, i, earlier_sigs, i)) ++matches;
  }
  const bool identical = earlier.bytes.size() == later.bytes.size() &&
                         std::memcmp(earlier.bytes.data(), later.bytes.data(), earlier.bytes.size()) == 0;
  if (share(matches, counted) >= kSameContent || identical)
    return Overlap{.shift = 0, .top = 0, .bottom = 0, .score = 1.0f};

  // Every shift, on sampled rows. The informative sampled rows don't depend on the shift.
  const std::uint32_t last_shift = saturating_sub(h, margin(h));
  const std::uint32_t step = sampling_step(h);
  std::vector<std::uint32_t> sampled;
  for (std::uint32_t r = 0; r < h; r += step) {
    if (later_sigs.informative(r)) sampled.push_back(r);
  }
  std::vector<float> scores;
  scores.reserve(last_shift);
  for (std::uint32_t shift = 1; shift <= last_shift; ++shift) {
    std::uint32_t shift_counted = 0;
    std::uint32_t shift_matches = 0;
    for (const std::uint32_t r : sampled) {
      if (r + shift >= h) break;
      ++shift_counted;
      if (Sigs::matches(later_sigs, r, earlier_sigs, r + shift)) ++shift_matches;
    }
    scores.push_back(share(shift_matches, shift_counted));
  }
  // Shift 0 rivals with a score of 0, which is where every rival starts anyway.
  const auto winner = clear_winner(scores, 1);
  if (!winner || scores[*winner - 1] <= 0.0f) return std::nullopt;
  const std::uint32_t best = *winner;

  const auto quarter = static_cast<std::uint32_t>(std::floor(0.25 * h));
  std::uint32_t top = 0;
  while (top < quarter && Sigs::matches(later_sigs, top, earlier_sigs, top) &&
         !Sigs::matches(later_sigs, top, earlier_sigs, top + best)) {
    ++top;
  }
  std::uint32_t bottom = 0;
  while (bottom < quarter && Sigs::matches(later_sigs, h - 1 - bottom, earlier_sigs, h - 1 - bottom)) ++bottom;

  const std::uint32_t end = h - bottom;
  if (end <= top) return std::nullopt;
  const std::uint32_t body = end - top;
  if (body < std::uint64_t{best} + margin(body)) return std::nullopt;
  const float score = score_at(earlier_sigs, later_sigs, best, top, end, end);
  if (score < kMinScore) return std::nullopt;
  if (!verify_pixels(earlier, later, best, top, end, end)) return std::nullopt;
  return Overlap{.shift = best, .top = top, .bottom = bottom, .score = score};
}

Edges still_edges(RowsView earlier, RowsView later, const Overlap& overlap) {
  const std::uint32_t width = later.width;
  if (earlier.width != width || earlier.height != later.height || overlap.shift == 0) return {};
  const std::uint32_t end = saturating_sub(later.height, std::uint64_t{overlap.bottom} + overlap.shift);
  if (end <= overlap.top) return {};
  const auto zone = static_cast<std::uint32_t>(std::floor(width * kBadPixelShare));

  // A column that scrolls agrees after the shift and not in place; one that stands still the other way round. Plain
  // columns agree both ways and tell nothing.
  const auto column = [&](std::uint32_t x) {
    std::uint32_t after_shift = 0;
    std::uint32_t in_place = 0;
    for (std::uint32_t r = overlap.top; r < end; ++r) {
      const std::uint8_t* pixel = later.row(r) + std::size_t{x} * 4;
      if (pixels_differ(pixel, earlier.row(r + overlap.shift) + std::size_t{x} * 4)) ++after_shift;
      if (pixels_differ(pixel, earlier.row(r) + std::size_t{x} * 4)) ++in_place;
    }
    if (after_shift >= kLeastStillRows && after_shift > in_place) return 1;
    return in_place > after_shift ? -1 : 0;
  };
  // The track beside a thumb that doesn't reach across it looks like the edge column, row for row.
  const auto like = [&](std::uint32_t x, std::uint32_t edge) {
    for (std::uint32_t r = 0; r < later.height; ++r) {
      if (std::memcmp(later.row(r) + std::size_t{x} * 4, later.row(r) + std::size_t{edge} * 4, 3) != 0) return false;
    }
    return true;
  };
  const auto band = [&](auto at) {
    std::uint32_t still = 0;
    for (std::uint32_t i = 0; i < zone; ++i) {
      const int kind = column(at(i));
      if (kind < 0) break;
      if (kind > 0) still = i + 1;
    }
    while (still > 0 && still < zone && column(at(still)) == 0 && like(at(still), at(0))) ++still;
    return still;
  };
  return {.left = band([](std::uint32_t i) { return i; }),
          .right = band([width](std::uint32_t i) { return width - 1 - i; })};
}

}  // namespace velnor::shots::stitch
