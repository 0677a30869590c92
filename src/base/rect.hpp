#pragma once

#include <algorithm>
#include <array>
#include <optional>

#include "base/json.hpp"

namespace velnor {

struct Point {
  double x = 0;
  double y = 0;

  bool operator==(const Point&) const = default;
};

/// In JSON an object of its four members; `to_array` gives the protocol's compact form.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  JSON_FIELDS(x, y, width, height)

  bool operator==(const Rect&) const = default;

  constexpr double right() const { return x + width; }
  constexpr double bottom() const { return y + height; }
  constexpr double area() const { return width * height; }
  constexpr Point center() const { return {x + width / 2, y + height / 2}; }
  constexpr bool empty() const { return !(width > 0 && height > 0); }
  /// The right and bottom edges are outside.
  constexpr bool contains(Point p) const { return p.x >= x && p.x < right() && p.y >= y && p.y < bottom(); }
  constexpr std::array<double, 4> to_array() const { return {x, y, width, height}; }
};

/// Empty for rectangles that only touch.
constexpr std::optional<Rect> intersect(const Rect& a, const Rect& b) {
  const double x = std::max(a.x, b.x);
  const double y = std::max(a.y, b.y);
  const Rect common{x, y, std::min(a.right(), b.right()) - x, std::min(a.bottom(), b.bottom()) - y};
  if (common.empty()) return std::nullopt;
  return common;
}

/// The smallest rectangle that holds both.
constexpr Rect bounding(const Rect& a, const Rect& b) {
  const double x = std::min(a.x, b.x);
  const double y = std::min(a.y, b.y);
  return {x, y, std::max(a.right(), b.right()) - x, std::max(a.bottom(), b.bottom()) - y};
}

}  // namespace velnor
