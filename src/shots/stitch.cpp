#include "shots/stitch.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/utility.hpp"
#include "shots/stitch_rows.hpp"

namespace velnor::shots::stitch {
namespace {

/// How far behind the end of the body a tile is looked for, in windows of the tile's scrolled rows.
constexpr std::uint32_t kBodySearchWindows = 6;

}  // namespace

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
  bottom_ = overlap.bottom;
  started_ = true;
}

void Stitch::drop_body_rows(std::uint32_t rows) {
  rows = std::min(rows, body_rows_);
  body_rows_ -= rows;
  body_.resize(std::size_t{body_rows_} * width_ * 4);
  body_sigs_.rows = body_rows_;
  body_sigs_.cells.resize(std::size_t{body_rows_} * body_sigs_.buckets);
  body_sigs_.flags.resize(body_rows_);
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

  // The body ends where the last tile's footer began, which the new tile shows `shift` rows higher. The footer of
  // this alignment may be taller or shorter than that one: rows that it now holds leave the body, and rows that the
  // last one held join it.
  const std::uint32_t end = height_ - overlap->bottom;
  const std::uint32_t from = saturating_sub(height_ - bottom_, overlap->shift);
  if (from > end) drop_body_rows(from - end);
  const std::uint32_t first = std::max(overlap->top, std::min(from, end));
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
