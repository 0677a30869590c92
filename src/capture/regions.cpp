#include "capture/regions.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace velnor::capture {
namespace {

constexpr double kThinnestPiece = 2;

bool same(double a, double b) { return std::abs(a - b) < std::numeric_limits<double>::epsilon(); }

bool overlaps(const Rect& a, const Rect& b) {
  return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

/// Where the holes' edges cut the base along one axis, in order and with the base's own two.
std::vector<double> cuts(const Rect& base, std::span<const Rect> holes, auto near_edge, auto far_edge) {
  const double low = std::invoke(near_edge, base);
  const double high = std::invoke(far_edge, base);
  std::vector edges{low, high};
  for (const Rect& hole : holes) {
    for (const double edge : {std::invoke(near_edge, hole), std::invoke(far_edge, hole)}) {
      if (low < edge && edge < high) edges.push_back(edge);
    }
  }
  std::ranges::sort(edges);
  edges.erase(std::unique(edges.begin(), edges.end(), same), edges.end());
  return edges;
}

/// The stretches of one row of cells that no hole covers.
std::vector<Rect> open_runs(double top, double bottom, std::span<const double> columns, std::span<const Rect> holes) {
  std::vector<Rect> runs;
  bool run_is_open = false;
  for (std::size_t i = 1; i < columns.size(); ++i) {
    const Rect cell{columns[i - 1], top, columns[i] - columns[i - 1], bottom - top};
    const Point center = cell.center();
    const bool covered = std::ranges::any_of(holes, [&](const Rect& hole) {
      return hole.x < center.x && center.x < hole.right() && hole.y < center.y && center.y < hole.bottom();
    });
    if (!covered && run_is_open) runs.back().width = columns[i] - runs.back().x;
    if (!covered && !run_is_open) runs.push_back(cell);
    run_is_open = !covered;
  }
  return runs;
}

}  // namespace

std::vector<Rect> subtract_rects(const Rect& base, std::span<const Rect> all_holes) {
  std::vector<Rect> holes;
  std::ranges::copy_if(all_holes, std::back_inserter(holes), [&](const Rect& hole) { return overlaps(base, hole); });
  if (holes.empty()) return {base};

  const auto columns = cuts(base, holes, &Rect::x, &Rect::right);
  const auto rows = cuts(base, holes, &Rect::y, &Rect::bottom);
  std::vector<Rect> pieces;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    for (const Rect& run : open_runs(rows[i - 1], rows[i], columns, holes)) {
      const auto above = std::ranges::find_if(pieces, [&](const Rect& piece) {
        return same(piece.x, run.x) && same(piece.width, run.width) && same(piece.bottom(), run.y);
      });
      if (above == pieces.end()) {
        pieces.push_back(run);
      } else {
        above->height += run.height;
      }
    }
  }
  std::erase_if(pieces,
                [](const Rect& piece) { return !(piece.width >= kThinnestPiece && piece.height >= kThinnestPiece); });
  return pieces;
}

}  // namespace velnor::capture
