#include "cursor/raster.hpp"

#include <algorithm>
#include <cmath>

#include "base/numbers.hpp"
#include "cursor/silhouette.hpp"

namespace velnor::cursor {
namespace {

using image::Bytes;

constexpr double kSmallestPx = 4;
/// Around the shape on every side, in nominal heights.
constexpr double kMargin = 0.06;
constexpr double kOutlineRadius = 0.05;
constexpr int kSamples = 4;

struct Edge {
  Point a;
  Point b;
};

struct Box {
  double left = INFINITY;
  double top = INFINITY;
  double right = -INFINITY;
  double bottom = -INFINITY;
};

std::uint8_t channel(double value) { return static_cast<std::uint8_t>(std::clamp(round_to<int>(value), 0, 255)); }

/// One byte a pixel: how many of its 4 × 4 samples lie inside, by the non-zero winding rule over all edges.
///
/// Along a row of samples, each edge that the row crosses counts for the samples on one side of it, and which side a
/// sample is on changes only once. So each edge adds its count to a run of samples, found with the same test that a
/// single sample would use, and the runs are summed in one pass.
Bytes coverage(const std::vector<Edge>& edges, const Box& box, std::uint32_t width, std::uint32_t height) {
  Bytes covered(std::size_t{width} * height);
  const auto span = [](double low, double high, std::uint32_t size) {
    const double begin = std::max(0.0, std::floor(low));
    const double end = std::min<double>(size, std::ceil(high) + 1);
    return std::pair<std::int64_t, std::int64_t>(begin, std::max(begin, end));
  };
  const auto [x0, x1] = span(box.left, box.right, width);
  const auto [y0, y1] = span(box.top, box.bottom, height);
  const std::int64_t first = x0 * kSamples;
  const std::int64_t end = x1 * kSamples;

  std::vector<int> changes(end - first + 1);
  std::vector<std::uint8_t> counts(width);
  for (std::int64_t y = y0; y < y1; ++y) {
    std::fill(counts.begin() + x0, counts.begin() + x1, 0);
    for (int j = 0; j < kSamples; ++j) {
      const double sy = y + (j + 0.5) / kSamples;
      std::ranges::fill(changes, 0);
      bool crossed = false;
      for (const Edge& edge : edges) {
        if (!(std::min(edge.a.y, edge.b.y) <= sy && sy < std::max(edge.a.y, edge.b.y))) continue;
        crossed = true;
        const double along = (edge.b.x - edge.a.x) * (sy - edge.a.y);
        const double rise = edge.b.y - edge.a.y;
        const int step = edge.a.y <= sy ? 1 : -1;
        // True for the samples before some index, and false after it.
        const auto counts_for = [&](std::int64_t sample) {
          const double cross = along - ((sample + 0.5) / kSamples - edge.a.x) * rise;
          return step > 0 ? cross > 0 : cross < 0;
        };
        const double estimate = std::ceil((edge.a.x + along / rise) * kSamples - 0.5);
        auto until = static_cast<std::int64_t>(std::clamp<double>(estimate, first, end));
        while (until > first && !counts_for(until - 1)) --until;
        while (until < end && counts_for(until)) ++until;
        changes[0] += step;
        changes[until - first] -= step;
      }
      if (!crossed) continue;
      int winding = 0;
      for (std::int64_t sample = first; sample < end; ++sample) {
        winding += changes[sample - first];
        counts[sample / kSamples] += winding != 0;
      }
    }
    for (std::int64_t x = x0; x < x1; ++x) covered[y * width + x] = counts[x] * 255 / 16;
  }
  return covered;
}

constexpr std::int32_t kFar = 1 << 29;

/// Whether some pixel of `set` lies within the disc around each pixel: the squared distance to the nearest one, first
/// down the columns and then along the rows as the lower envelope of one parabola a column, exact in integers.
std::vector<std::uint8_t> within_reach(const std::vector<std::uint8_t>& set, std::size_t width, std::size_t height,
                                       double limit) {
  std::vector<std::int32_t> vertical(set.size());
  for (std::size_t i = 0; i < set.size(); ++i) {
    vertical[i] = set[i] ? 0 : i < width ? kFar : std::min(kFar, vertical[i - width] + 1);
  }
  for (std::size_t i = set.size() - width; i-- > 0;) vertical[i] = std::min(vertical[i], vertical[i + width] + 1);

  struct Fraction {
    std::int64_t top, bottom;  // The bottom is positive.
  };
  const auto at_most = [](Fraction a, Fraction b) { return a.top * b.bottom <= b.top * a.bottom; };
  std::vector<std::uint8_t> reached(set.size());
  std::vector<std::int64_t> columns(width);
  std::vector<std::int64_t> heights(width);
  std::vector<Fraction> starts(width);
  for (std::size_t y = 0; y < height; ++y) {
    const std::int32_t* row = &vertical[y * width];
    // Where each parabola of the envelope starts to be the lowest.
    const auto meeting = [&](std::int64_t q, std::int64_t v) {
      return Fraction{heights[q] + q * q - (heights[v] + v * v), 2 * (q - v)};
    };
    std::int64_t k = -1;
    for (std::int64_t x = 0; x < static_cast<std::int64_t>(width); ++x) {
      if (row[x] >= kFar) continue;
      heights[x] = std::int64_t{row[x]} * row[x];
      Fraction start{-kFar, 1};
      while (k >= 0) {
        start = meeting(x, columns[k]);
        if (k == 0 || !at_most(start, starts[k])) break;
        --k;
      }
      if (k < 0) start = {-kFar, 1};
      columns[++k] = x;
      starts[k] = start;
    }
    for (std::int64_t x = 0, at = 0; x < static_cast<std::int64_t>(width) && k >= 0; ++x) {
      while (at < k && starts[at + 1].top <= x * starts[at + 1].bottom) ++at;
      const std::int64_t dx = x - columns[at];
      reached[y * width + x] = static_cast<double>(heights[columns[at]] + dx * dx) <= limit;
    }
  }
  return reached;
}

/// The largest coverage within `radius` of each pixel, over the pixels of the picture. Most pixels are settled by
/// their distance to a fully covered pixel, or to any covered one; only the rim between the two is searched.
Bytes dilate(const Bytes& covered, std::uint32_t width, std::uint32_t height, double radius) {
  const int reach = static_cast<int>(std::ceil(radius));
  if (reach == 0) return covered;
  const double limit = radius * radius + 0.25;
  std::vector<std::uint8_t> full(covered.size());
  std::vector<std::uint8_t> any(covered.size());
  for (std::size_t i = 0; i < covered.size(); ++i) {
    full[i] = covered[i] == 255;
    any[i] = covered[i] != 0;
  }
  const std::vector<std::uint8_t> near_full = within_reach(full, width, height, limit);
  const std::vector<std::uint8_t> near_any = within_reach(any, width, height, limit);

  // Half the disc's width on each of its rows.
  std::vector<std::pair<int, int>> rows;
  for (int dy = -reach; dy <= reach; ++dy) {
    int half = -1;
    while (static_cast<double>((half + 1) * (half + 1) + dy * dy) <= limit) ++half;
    if (half >= 0) rows.push_back({dy, half});
  }
  // For each pixel, the next covered one in its row, so that a search skips what is empty.
  std::vector<std::uint32_t> next(covered.size() + 1);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint32_t after = width;
    for (std::uint32_t x = width; x-- > 0;) {
      if (covered[std::size_t{y} * width + x] != 0) after = x;
      next[std::size_t{y} * width + x] = after;
    }
  }
  Bytes dilated(covered.size());
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t i = std::size_t{y} * width + x;
      if (near_full[i] || !near_any[i]) {
        dilated[i] = near_full[i] ? 255 : covered[i];
        continue;
      }
      std::uint8_t most = 0;
      for (const auto [dy, half] : rows) {
        const std::int64_t row = std::int64_t{y} + dy;
        if (row < 0 || row >= height) continue;
        const auto from = static_cast<std::uint32_t>(std::max<std::int64_t>(std::int64_t{x} - half, 0));
        const auto to = static_cast<std::uint32_t>(std::min<std::int64_t>(std::int64_t{x} + half + 1, width));
        const std::size_t start = static_cast<std::size_t>(row) * width;
        for (std::uint32_t at = next[start + from]; at < to; at = at + 1 < width ? next[start + at + 1] : width) {
          most = std::max(most, covered[start + at]);
        }
      }
      dilated[i] = most;
    }
  }
  return dilated;
}

image::RgbaImage compose(const Bytes& fill, const Bytes& halo, std::uint32_t width, std::uint32_t height,
                         const TextureColors& colors, double opacity) {
  image::RgbaImage picture{width, height, Bytes(fill.size() * image::kBytesPerPixel)};
  for (std::size_t i = 0; i < fill.size(); ++i) {
    const double f = fill[i] / 255.0;
    const double g = halo[i] / 255.0;
    const double alpha = f + (1 - f) * g;
    if (alpha <= 0) continue;
    std::uint8_t* pixel = &picture.bytes[i * image::kBytesPerPixel];
    for (std::size_t k = 0; k < 3; ++k) {
      pixel[k] = channel((f * colors.fill[k] + (1 - f) * g * colors.outline[k]) / alpha);
    }
    pixel[3] = channel(opacity * alpha * 255);
  }
  return picture;
}

}  // namespace

std::optional<PointerSprite> render_shape(const CursorStyle& style, std::string_view name, double px) {
  if (!(px >= kSmallestPx) || !std::isfinite(px)) return std::nullopt;
  const auto shape = silhouette(name);
  if (!shape) return std::nullopt;

  double extent_x = 0;
  double extent_y = 0;
  for (const Polygon& polygon : shape->polygons) {
    for (const Point& p : polygon) {
      extent_x = std::max(extent_x, p.x);
      extent_y = std::max(extent_y, p.y);
    }
  }
  const double wide = std::max(1.0, std::round(px * (extent_x + 2 * kMargin)));
  const double tall = std::max(1.0, std::round(px * (extent_y + 2 * kMargin)));
  if (wide > kMaxSpriteSide || tall > kMaxSpriteSide) return std::nullopt;
  const auto width = static_cast<std::uint32_t>(wide);
  const auto height = static_cast<std::uint32_t>(tall);

  const double offset = kMargin * px;
  const auto place = [&](Point p) { return Point{p.x * px + offset, p.y * px + offset}; };
  std::vector<Edge> edges;
  Box box;
  for (const Polygon& polygon : shape->polygons) {
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      const Edge edge{place(polygon[i]), place(polygon[(i + 1) % polygon.size()])};
      box = {std::min(box.left, edge.a.x), std::min(box.top, edge.a.y), std::max(box.right, edge.a.x),
             std::max(box.bottom, edge.a.y)};
      edges.push_back(edge);
    }
  }

  const Bytes fill = coverage(edges, box, width, height);
  const Bytes halo = dilate(fill, width, height, std::max(kOutlineRadius * px, 0.0));
  return PointerSprite{
      compose(fill, halo, width, height, texture_colors(style.texture), std::clamp(style.opacity, 0.0, 1.0)),
      place(shape->hotspot)};
}

}  // namespace velnor::cursor
