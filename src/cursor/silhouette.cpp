#include "cursor/silhouette.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

namespace velnor::cursor {
namespace {

using Polygons = std::vector<Polygon>;
using Table = std::span<const Point>;

constexpr Point kArrow[] = {{0, 0},       {0.599, 0.599}, {0.359, 0.599}, {0.5, 0.948},
                            {0.365, 1.0}, {0.224, 0.651}, {0, 0.849}};
constexpr Point kIBeam[] = {{0, 0},      {0.36, 0}, {0.36, 0.09}, {0.258, 0.09}, {0.258, 0.91}, {0.36, 0.91},
                            {0.36, 1.0}, {0, 1.0},  {0, 0.91},    {0.103, 0.91}, {0.103, 0.09}, {0, 0.09}};
constexpr Point kFourWayArrow[] = {{0.5, 0},   {0.65, 0.2}, {0.555, 0.2}, {0.555, 0.445}, {0.8, 0.445}, {0.8, 0.35},
                                   {1.0, 0.5}, {0.8, 0.65}, {0.8, 0.555}, {0.555, 0.555}, {0.555, 0.8}, {0.65, 0.8},
                                   {0.5, 1.0}, {0.35, 0.8}, {0.445, 0.8}, {0.445, 0.555}, {0.2, 0.555}, {0.2, 0.65},
                                   {0, 0.5},   {0.2, 0.35}, {0.2, 0.445}, {0.445, 0.445}, {0.445, 0.2}, {0.35, 0.2}};
constexpr Point kDoubleArrow[] = {{0, 0.22},   {0.22, 0},    {0.22, 0.145}, {0.78, 0.145}, {0.78, 0},
                                  {1.0, 0.22}, {0.78, 0.44}, {0.78, 0.295}, {0.22, 0.295}, {0.22, 0.44}};
constexpr Point kPlus[] = {{0.33, 0}, {0.67, 0}, {0.67, 0.33}, {1, 0.33}, {1, 0.67}, {0.67, 0.67},
                           {0.67, 1}, {0.33, 1}, {0.33, 0.67}, {0, 0.67}, {0, 0.33}, {0.33, 0.33}};
constexpr Point kCross[] = {{0.43, 0}, {0.57, 0}, {0.57, 0.43}, {1, 0.43}, {1, 0.57}, {0.57, 0.57},
                            {0.57, 1}, {0.43, 1}, {0.43, 0.57}, {0, 0.57}, {0, 0.43}, {0.43, 0.43}};
constexpr Point kSmallArrow[] = {{0, 0},         {0.37138, 0.37138}, {0.22258, 0.37138}, {0.31, 0.58776},
                                 {0.2263, 0.62}, {0.13888, 0.40362}, {0, 0.52638}};

constexpr int kCirclePoints = 32;
constexpr int kArcPoints = 9;

double radians(double degrees) { return degrees * std::numbers::pi / 180; }

/// Twice the signed area; positive for a polygon that counts as solid.
double signed_area(const Polygon& polygon) {
  double sum = 0;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const Point& a = polygon[i];
    const Point& b = polygon[(i + 1) % polygon.size()];
    sum += a.x * b.y - b.x * a.y;
  }
  return sum;
}

Polygon solid(Polygon polygon) {
  if (signed_area(polygon) < 0) std::ranges::reverse(polygon);
  return polygon;
}

Polygon hole(Polygon polygon) {
  polygon = solid(std::move(polygon));
  std::ranges::reverse(polygon);
  return polygon;
}

Polygon from_table(Table table, double factor = 1) {
  Polygon polygon;
  for (const Point& p : table) polygon.push_back({p.x * factor, p.y * factor});
  return polygon;
}

Polygon circle(double cx, double cy, double r) {
  Polygon points;
  for (int k = 0; k < kCirclePoints; ++k) {
    const double theta = 2 * std::numbers::pi * k / kCirclePoints;
    points.push_back({cx + r * std::cos(theta), cy + r * std::sin(theta)});
  }
  return points;
}

Polygon rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

void append(Polygons& to, Polygons from) { std::ranges::move(from, std::back_inserter(to)); }

/// Turns every point about `centre` by the matrix (a b; c d) applied to its offset.
Polygon turned(Polygon polygon, Point centre, double a, double b, double c, double d) {
  for (Point& p : polygon) {
    const double dx = p.x - centre.x;
    const double dy = p.y - centre.y;
    p = {centre.x + a * dx + b * dy, centre.y + c * dx + d * dy};
  }
  return polygon;
}

Polygon bar(double x0, double y0, double x1, double y1, double w) {
  const double length = std::max(std::hypot(x1 - x0, y1 - y0), 1e-9);
  const double nx = w / 2 * (-(y1 - y0) / length);
  const double ny = w / 2 * ((x1 - x0) / length);
  return solid({{x0 + nx, y0 + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}});
}

Polygons capsule(double x0, double y0, double x1, double y1, double w) {
  return {bar(x0, y0, x1, y1, w), solid(circle(x0, y0, w / 2)), solid(circle(x1, y1, w / 2))};
}

Polygon round_rect(double x, double y, double w, double h, double r) {
  const double t = std::min({r, w / 2, h / 2});
  const std::pair<Point, double> corners[] = {
      {{x + w - t, y + t}, 270}, {{x + w - t, y + h - t}, 0}, {{x + t, y + h - t}, 90}, {{x + t, y + t}, 180}};
  Polygon points;
  for (const auto& [centre, start] : corners) {
    for (int k = 0; k < kArcPoints; ++k) {
      const double theta = radians(start + 90.0 * k / (kArcPoints - 1));
      points.push_back({centre.x + t * std::cos(theta), centre.y + t * std::sin(theta)});
    }
  }
  return solid(std::move(points));
}

Polygons ring(double cx, double cy, double ro, double ri) {
  return {solid(circle(cx, cy, ro)), hole(circle(cx, cy, ri))};
}

/// A ring with a bar across it from lower left to upper right.
Polygons barred_circle(double cx, double cy, double r) {
  Polygons polygons = ring(cx, cy, r, 0.66 * r);
  const double c = std::cos(radians(45));
  polygons.push_back(turned(bar(cx - 0.62 * r, cy, cx + 0.62 * r, cy, 0.3 * r), {cx, cy}, c, c, -c, c));
  return polygons;
}

/// A disc with eight spoke-shaped slots.
Polygons busy(double cx, double cy, double r) {
  Polygons polygons{solid(circle(cx, cy, r))};
  for (int k = 0; k < 8; ++k) {
    const double alpha = radians(45.0 * k);
    const double cos = std::cos(alpha);
    const double sin = std::sin(alpha);
    polygons.push_back(hole(turned(bar(cx, cy - 0.3 * r, cx, cy - 0.86 * r, 0.11 * r), {cx, cy}, cos, -sin, sin, cos)));
  }
  return polygons;
}

/// The smallest x and the smallest y over all points.
Point corner(const Polygons& polygons) {
  Point least{INFINITY, INFINITY};
  for (const Polygon& polygon : polygons) {
    for (const Point& p : polygon) least = {std::min(least.x, p.x), std::min(least.y, p.y)};
  }
  return least;
}

void move(Polygons& polygons, double dx, double dy) {
  for (Polygon& polygon : polygons) {
    for (Point& p : polygon) p = {p.x + dx, p.y + dy};
  }
}

Silhouette anchored(Polygons polygons, double hx, double hy) {
  const Point least = corner(polygons);
  move(polygons, -least.x, -least.y);
  return {std::move(polygons), {hx - least.x, hy - least.y}};
}

Silhouette outline(Table table, double hx, double hy) { return anchored({solid(from_table(table))}, hx, hy); }

/// Clockwise on screen for a positive angle, about the origin.
Silhouette rotate(Silhouette shape, double degrees) {
  const double cos = std::cos(radians(degrees));
  const double sin = std::sin(radians(degrees));
  const auto turn = [&](Point p) { return Point{p.x * cos - p.y * sin, p.x * sin + p.y * cos}; };
  for (Polygon& polygon : shape.polygons) std::ranges::transform(polygon, polygon.begin(), turn);
  const Point hotspot = turn(shape.hotspot);
  return anchored(std::move(shape.polygons), hotspot.x, hotspot.y);
}

/// A small arrow with the badge beside its tail, the badge's top-left corner at (0.42, 0.42).
Silhouette badged(Polygons badge) {
  const Point least = corner(badge);
  move(badge, 0.42 - least.x, 0.42 - least.y);
  Polygons polygons{from_table(kSmallArrow)};
  append(polygons, std::move(badge));
  return anchored(std::move(polygons), 0, 0);
}

Silhouette cell() {
  return anchored({rect(0.26, 0.26, 0.74, 0.33), rect(0.26, 0.67, 0.74, 0.74), rect(0.26, 0.26, 0.33, 0.74),
                   rect(0.67, 0.26, 0.74, 0.74), rect(0.43, 0, 0.57, 0.28), rect(0.43, 0.72, 0.57, 1),
                   rect(0, 0.43, 0.28, 0.57), rect(0.72, 0.43, 1, 0.57)},
                  0.5, 0.5);
}

Polygons plus(double factor) { return {from_table(kPlus, factor)}; }

/// A question mark, where it was drawn.
Polygons query() {
  Polygon hook;
  for (int k = 0; k <= 18; ++k) {
    const double theta = radians(175 + 200.0 * k / 18);
    hook.push_back({0.17 + 0.17 * std::cos(theta), 0.17 + 0.17 * std::sin(theta)});
  }
  for (int k = 0; k <= 18; ++k) {
    const double theta = radians(375 - 200.0 * k / 18);
    hook.push_back({0.17 + 0.0748 * std::cos(theta), 0.17 + 0.0748 * std::sin(theta)});
  }
  Polygons polygons{solid(std::move(hook))};
  append(polygons, capsule(0.3264, 0.2414, 0.17, 0.4165, 0.1));
  polygons.push_back(solid(circle(0.17, 0.5355, 0.07)));
  return polygons;
}

Silhouette magnifier(bool with_plus) {
  Polygons polygons = ring(0.4, 0.4, 0.4, 0.272);
  polygons.push_back(bar(0.62, 0.62, 0.94, 0.94, 0.17));
  polygons.push_back(rect(0.24, 0.355, 0.56, 0.445));
  if (with_plus) polygons.push_back(rect(0.355, 0.24, 0.445, 0.56));
  return anchored(std::move(polygons), 0.4, 0.4);
}

struct RoundRect {
  double x, y, w, h, r;
};

/// A palm and fingers as rounded rectangles, and a thumb.
Silhouette hand(std::initializer_list<RoundRect> parts, std::array<double, 5> thumb, Point hotspot) {
  Polygons polygons;
  for (const auto& [x, y, w, h, r] : parts) polygons.push_back(round_rect(x, y, w, h, r));
  append(polygons, capsule(thumb[0], thumb[1], thumb[2], thumb[3], thumb[4]));
  return anchored(std::move(polygons), hotspot.x, hotspot.y);
}

Silhouette open_hand() {
  return hand({{0.1, 0.42, 0.8, 0.5, 0.16},
               {0.19, 0.16, 0.16, 0.42, 0.08},
               {0.37, 0.02, 0.16, 0.56, 0.08},
               {0.55, 0.1, 0.16, 0.48, 0.08},
               {0.73, 0.24, 0.15, 0.36, 0.075}},
              {0.15, 0.56, 0.02, 0.66, 0.17}, {0.5, 0.5});
}

Polygons alias_badge() {
  Polygons polygons = capsule(0.03, 0.4, 0.3, 0.13, 0.12);
  polygons.push_back(solid({{0.46, 0}, {0.46, 0.28}, {0.18, 0}}));
  return polygons;
}

/// A menu with three lines cut out of it.
Polygons menu_badge() {
  return {round_rect(0, 0, 0.5, 0.52, 0.06),
          {{0.08, 0.15}, {0.42, 0.15}, {0.42, 0.1}, {0.08, 0.1}},
          {{0.08, 0.28}, {0.42, 0.28}, {0.42, 0.23}, {0.08, 0.23}},
          {{0.08, 0.41}, {0.42, 0.41}, {0.42, 0.36}, {0.08, 0.36}}};
}

bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::ranges::find(names, name) != names.end();
}

}  // namespace

std::optional<Silhouette> silhouette(std::string_view name) {
  if (is_one_of(name, {"auto", "default"})) return outline(kArrow, 0, 0);
  if (name == "text") return outline(kIBeam, 0.18, 0.5);
  if (name == "vertical-text") return rotate(outline(kIBeam, 0.18, 0.5), 90);
  if (is_one_of(name, {"move", "all-scroll"})) return outline(kFourWayArrow, 0.5, 0.5);
  if (is_one_of(name, {"e-resize", "w-resize", "ew-resize", "col-resize"})) return outline(kDoubleArrow, 0.5, 0.22);
  if (is_one_of(name, {"n-resize", "s-resize", "ns-resize", "row-resize"}))
    return rotate(outline(kDoubleArrow, 0.5, 0.22), 90);
  if (is_one_of(name, {"nw-resize", "se-resize", "nwse-resize"})) return rotate(outline(kDoubleArrow, 0.5, 0.22), 45);
  if (is_one_of(name, {"ne-resize", "sw-resize", "nesw-resize"})) return rotate(outline(kDoubleArrow, 0.5, 0.22), -45);
  if (name == "cell") return cell();
  if (name == "crosshair") return outline(kCross, 0.5, 0.5);
  if (name == "grab") return open_hand();
  if (name == "grabbing") {
    return hand({{0.1, 0.4, 0.8, 0.52, 0.19},
                 {0.16, 0.24, 0.165, 0.34, 0.082},
                 {0.345, 0.24, 0.165, 0.34, 0.082},
                 {0.53, 0.24, 0.165, 0.34, 0.082},
                 {0.715, 0.24, 0.165, 0.34, 0.082}},
                {0.22, 0.66, 0.04, 0.62, 0.19}, {0.5, 0.5});
  }
  if (name == "pointer") {
    return hand({{0.16, 0, 0.17, 0.62, 0.085},
                 {0.35, 0.3, 0.15, 0.34, 0.075},
                 {0.52, 0.33, 0.15, 0.32, 0.075},
                 {0.69, 0.38, 0.14, 0.28, 0.07},
                 {0.14, 0.48, 0.7, 0.44, 0.15}},
                {0.19, 0.6, 0.06, 0.7, 0.17}, {0.245, 0.03});
  }
  if (name == "wait") return anchored(busy(0.5, 0.5, 0.48), 0.5, 0.5);
  if (name == "not-allowed") return anchored(barred_circle(0.5, 0.5, 0.5), 0.5, 0.5);
  if (name == "zoom-in") return magnifier(true);
  if (name == "zoom-out") return magnifier(false);
  if (name == "progress") return badged(busy(0, 0, 0.26));
  if (name == "help") return badged(query());
  if (name == "copy") return badged(plus(0.46));
  if (name == "alias") return badged(alias_badge());
  if (name == "no-drop") return badged(barred_circle(0, 0, 0.28));
  if (name == "context-menu") return badged(menu_badge());
  return std::nullopt;
}

}  // namespace velnor::cursor
