#include "shots/stitch.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/utility.hpp"

namespace velnor::shots::stitch {
namespace {

constexpr std::uint32_t kMinTileRows = 32;
constexpr std::uint32_t kMinCounted = 8;
constexpr std::uint32_t kRivalDistance = 8;
constexpr float kClearLead = 0.08f;
constexpr float kMinScore = 0.75f;
constexpr float kSameContent = 0.98f;
constexpr std::uint32_t kSampledRows = 12;
constexpr std::uint32_t kGoodRowsNeeded = 9;
constexpr int kPixelTolerance = 8;
constexpr double kBadPixelShare = 0.05;
constexpr std::uint32_t kBodySearchWindows = 6;
/// Fewer disagreeing rows than this could be a caret or a cursor; a scroll bar's thumb and arrows are longer.
constexpr std::uint32_t kLeastStillRows = 4;

/// Matches over counted rows, in single precision; 0 when too few rows were counted to tell.
float share(std::uint32_t matches, std::uint32_t counted) {
  return counted < kMinCounted ? 0.0f : static_cast<float>(matches) / static_cast<float>(counted);
}

/// Every that-many rows of a range of `n` rows is looked at.
std::uint32_t sampling_step(std::uint32_t n) { return std::max<std::uint32_t>(1, n / 256); }

/// The rows kept clear of the last shifts tried, and of the body beyond a shift: 15 %, at least 8.
std::uint32_t margin(std::uint32_t rows) {
  return std::max<std::uint32_t>(8, static_cast<std::uint32_t>(std::floor(0.15 * rows)));
}

std::uint32_t saturating_sub(std::uint32_t a, std::uint64_t b) { return a > b ? static_cast<std::uint32_t>(a - b) : 0; }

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
  const auto band = [&](auto at) {
    std::uint32_t still = 0;
    for (std::uint32_t i = 0; i < zone; ++i) {
      const int kind = column(at(i));
      if (kind < 0) break;
      if (kind > 0) still = i + 1;
    }
    return still;
  };
  return {.left = band([](std::uint32_t i) { return i; }),
          .right = band([width](std::uint32_t i) { return width - 1 - i; })};
}

std::string describe(const Step& step) {
  return std::visit(
      Overloaded{
          [](const Grew& grew) { return fmt::format("Grew {{ shift: {}, rows: {} }}", grew.shift, grew.rows); },
          [](const Same&) { return std::string("Same"); },
          [](const Lost&) { return std::string("Lost"); },
          [](const Full&) { return std::string("Full"); },
      },
      step);
}

Stitch::Stitch(image::RgbaImage first, Sigs sigs, std::uint64_t budget)
    : last_(std::move(first)), last_sigs_(std::move(sigs)), width_(last_.width), height_(last_.height) {
  body_sigs_.buckets = last_sigs_.buckets;
  max_body_rows_ =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(budget / width_, std::numeric_limits<std::uint32_t>::max()));
}

std::optional<Stitch> Stitch::bounded(const image::RgbaImage& first, std::uint64_t budget) {
  const RowsView view(first);
  if (!view.usable() || first.height < kMinTileRows) return std::nullopt;
  auto sigs = Sigs::of(view);
  if (!sigs) return std::nullopt;
  return Stitch(first, std::move(*sigs), budget);
}

std::optional<Overlap> Stitch::peek(const image::RgbaImage& tile) const {
  if (lost_ || !fits(tile)) return std::nullopt;
  const auto sigs = Sigs::of(tile);
  if (!sigs) return std::nullopt;
  return align_with(last_, last_sigs_, tile, *sigs);
}

void Stitch::start(const Overlap& overlap) {
  const std::size_t row_bytes = std::size_t{width_} * 4;
  const std::uint32_t end = height_ - overlap.bottom;
  header_.assign(last_.bytes.begin(), last_.bytes.begin() + std::ptrdiff_t(overlap.top * row_bytes));
  body_.assign(last_.bytes.begin() + std::ptrdiff_t(overlap.top * row_bytes),
               last_.bytes.begin() + std::ptrdiff_t(end * row_bytes));
  Sigs::extend(body_sigs_, last_sigs_, overlap.top, end - overlap.top);
  top_ = overlap.top;
  body_rows_ = end - overlap.top;
  started_ = true;
}

void Stitch::append(const image::RgbaImage& tile, const Sigs& sigs, std::uint32_t first, std::uint32_t rows) {
  const std::size_t row_bytes = std::size_t{width_} * 4;
  const auto begin = tile.bytes.begin() + std::ptrdiff_t(first * row_bytes);
  body_.insert(body_.end(), begin, begin + std::ptrdiff_t(rows * row_bytes));
  Sigs::extend(body_sigs_, sigs, first, rows);
  body_rows_ += rows;
}

Step Stitch::push(const image::RgbaImage& tile) {
  if (lost_) return Lost{};
  if (full_) return Full{};
  auto sigs = fits(tile) ? Sigs::of(tile) : std::nullopt;
  if (!sigs) {
    lost_ = true;
    return Lost{};
  }
  const auto overlap = align_with(last_, last_sigs_, tile, *sigs);
  if (!overlap) {
    lost_ = true;
    return Lost{};
  }
  if (overlap->shift == 0) return Same{};
  if (!started_) start(*overlap);

  const std::uint32_t end = height_ - overlap->bottom;
  const std::uint32_t first = std::max(overlap->top, saturating_sub(end, overlap->shift));
  std::uint32_t rows = end - first;
  const std::uint32_t room = saturating_sub(max_body_rows_, body_rows_);
  bool now_full = false;
  if (rows >= room) {
    full_ = now_full = true;
    rows = room;
  }
  const Edges still = still_edges(last_, tile, *overlap);
  edges_ = {std::max(edges_.left, still.left), std::max(edges_.right, still.right)};
  append(tile, *sigs, first, rows);
  bottom_ = overlap->bottom;
  last_ = tile;
  last_sigs_ = std::move(*sigs);
  ++tiles_;
  if (now_full) return Full{};
  return Grew{.shift = overlap->shift, .rows = rows};
}

Placement Stitch::locate(const image::RgbaImage& tile) const {
  if (lost_ || !fits(tile)) return Unknown{};
  const auto sigs = Sigs::of(tile);
  if (!sigs) return Unknown{};
  if (const auto ahead = align_with(last_, last_sigs_, tile, *sigs)) return Ahead{*ahead};
  if (const auto back = align_with(tile, *sigs, last_, last_sigs_)) return Behind{back->shift};
  if (const auto rows = find_behind(tile, *sigs)) return Behind{*rows};
  return Unknown{};
}

std::optional<std::uint32_t> Stitch::find_behind(const image::RgbaImage& tile, const Sigs& sigs) const {
  if (!started_ || sigs.rows != height_ || sigs.buckets != body_sigs_.buckets) return std::nullopt;
  if (bottom_ > height_) return std::nullopt;
  const std::uint32_t d = height_ - bottom_;
  if (top_ > d) return std::nullopt;
  const std::uint32_t window = d - top_;
  if (window < kMinTileRows || body_rows_ < window) return std::nullopt;
  const std::uint32_t g = body_rows_ - window;
  const std::uint32_t first = std::max(top_, saturating_sub(g, std::uint64_t{kBodySearchWindows} * window));
  if (top_ > g) return std::nullopt;

  const std::uint32_t step = sampling_step(window);
  std::vector<float> scores;
  scores.reserve(g - first + 1);
  for (std::uint32_t u = first; u <= g; ++u) {
    std::uint32_t counted = 0;
    std::uint32_t matches = 0;
    for (std::uint32_t o = 0; u + o < body_rows_ && top_ + o < d; o += step) {
      if (!sigs.informative(top_ + o)) continue;
      ++counted;
      if (Sigs::matches(sigs, top_ + o, body_sigs_, u + o)) ++matches;
    }
    scores.push_back(share(matches, counted));
  }
  const auto winner = clear_winner(scores, first);
  if (!winner || scores[*winner - first] < kMinScore) return std::nullopt;
  const std::uint32_t best = *winner;
  if (!verify_pixels(body(), tile, best - top_, top_, d, body_rows_)) return std::nullopt;
  return g - best;
}

Finished Stitch::finish() && {
  Finished done{.tiles = tiles_, .top = 0, .bottom = 0, .lost = lost_, .full = full_};
  if (!started_) {
    done.image = std::move(last_);
    return done;
  }
  const std::size_t row_bytes = std::size_t{width_} * 4;
  image::Bytes pixels = std::move(header_);
  pixels.reserve(pixels.size() + body_.size() + std::size_t{bottom_} * row_bytes);
  pixels.insert(pixels.end(), body_.begin(), body_.end());
  pixels.insert(pixels.end(), last_.bytes.end() - std::ptrdiff_t(bottom_ * row_bytes), last_.bytes.end());
  const std::uint32_t height = top_ + body_rows_ + bottom_;
  // Each edge is at most a twentieth of the width, so columns are always left. Rows move towards the front, in place.
  const std::uint32_t width = width_ - edges_.left - edges_.right;
  if (width != width_) {
    const std::size_t kept = std::size_t{width} * 4;
    for (std::size_t y = 0; y < height; ++y) {
      std::memmove(pixels.data() + y * kept, pixels.data() + y * row_bytes + std::size_t{edges_.left} * 4, kept);
    }
    pixels.resize(kept * height);
  }
  done.image = {width, height, std::move(pixels)};
  done.top = top_;
  done.bottom = bottom_;
  return done;
}

}  // namespace velnor::shots::stitch
