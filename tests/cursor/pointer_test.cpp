#include <chrono>
#include <cmath>
#include <ranges>

#include "base/base64.hpp"
#include "cursor/mark.hpp"
#include "cursor/silhouette.hpp"
#include "cursor/sprites.hpp"
#include "image/png.hpp"
#include "support/testing.hpp"

namespace velnor::cursor {
namespace {

using ::testing::HasSubstr;
using testing::must;

struct Rgba {
  int r, g, b, a;
  bool operator==(const Rgba&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Rgba& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
  }
};

Rgba pixel(const image::RgbaImage& picture, std::uint32_t x, std::uint32_t y) {
  const auto* p = &picture.bytes[picture.offset(x, y)];
  return {p[0], p[1], p[2], p[3]};
}

CursorStyle in(std::string texture, double opacity = 1) { return {.texture = std::move(texture), .opacity = opacity}; }

std::pair<double, double> smallest_corner(std::span<const Polygon> polygons) {
  double x = INFINITY;
  double y = INFINITY;
  for (const Polygon& polygon : polygons) {
    for (const Point& p : polygon) x = std::min(x, p.x), y = std::min(y, p.y);
  }
  return {x, y};
}

constexpr const char* kNames[] = {
    "auto",      "default",   "text",        "vertical-text", "move",      "all-scroll",  "e-resize",
    "w-resize",  "ew-resize", "col-resize",  "n-resize",      "s-resize",  "ns-resize",   "row-resize",
    "nw-resize", "se-resize", "nwse-resize", "ne-resize",     "sw-resize", "nesw-resize", "cell",
    "crosshair", "grab",      "grabbing",    "pointer",       "wait",      "not-allowed", "zoom-in",
    "zoom-out",  "progress",  "help",        "copy",          "alias",     "no-drop",     "context-menu"};
static_assert(std::size(kNames) == 35);

TEST(Silhouettes, EveryNameIsAnchoredAtTheOriginAndOtherNamesHaveNone) {
  for (const char* name : kNames) {
    const auto shape = silhouette(name);
    ASSERT_TRUE(shape) << name;
    EXPECT_EQ(smallest_corner(shape->polygons), std::pair(0.0, 0.0)) << name;
  }
  for (const char* other : {"Pointer", "not_allowed", "", "none", "default "}) EXPECT_FALSE(silhouette(other)) << other;
}

TEST(Silhouettes, TheArrowIsItsTableAndTheUpDownArrowIsTheSideWaysOneTurned) {
  const Silhouette arrow = silhouette("default").value();
  ASSERT_EQ(arrow.polygons.size(), 1u);
  EXPECT_EQ(arrow.polygons[0],
            (Polygon{{0, 0}, {0.599, 0.599}, {0.359, 0.599}, {0.5, 0.948}, {0.365, 1.0}, {0.224, 0.651}, {0, 0.849}}));
  EXPECT_EQ(arrow.hotspot, (Point{0, 0}));

  const Silhouette sideways = silhouette("ew-resize").value();
  for (const char* name : {"ns-resize", "row-resize"}) {
    const Silhouette upright = silhouette(name).value();
    EXPECT_NEAR(upright.hotspot.x, 0.22, 1e-12);
    EXPECT_NEAR(upright.hotspot.y, 0.5, 1e-12);
    ASSERT_EQ(upright.polygons[0].size(), sideways.polygons[0].size());
    for (std::size_t i = 0; i < sideways.polygons[0].size(); ++i) {
      const Point p = sideways.polygons[0][i];
      EXPECT_NEAR(upright.polygons[0][i].x, 0.44 - p.y, 1e-12) << name << i;
      EXPECT_NEAR(upright.polygons[0][i].y, p.x, 1e-12) << name << i;
    }
  }
}

TEST(Silhouettes, BadgesSitBesideTheTipOfASmallArrow) {
  for (const char* name : {"help", "copy", "alias", "progress", "no-drop", "context-menu"}) {
    const Silhouette shape = silhouette(name).value();
    EXPECT_EQ(shape.hotspot, (Point{0, 0})) << name;
    const auto [x, y] = smallest_corner(std::span(shape.polygons).subspan(1));
    EXPECT_NEAR(x, 0.42, 1e-12) << name;
    EXPECT_NEAR(y, 0.42, 1e-12) << name;
  }
}

TEST(Silhouettes, CutOutPartsAreEmptyAndFilledOnesAreFilled) {
  // At 100 pixels a height, a pixel at (x, y) of the silhouette is near pixel (100x + 6, 100y + 6).
  const auto at = [](const char* name, double x, double y) {
    return pixel(render_shape(in("red"), name, 100).value().pixels, std::lround(100 * x + 6), std::lround(100 * y + 6));
  };
  const Rgba red{239, 68, 68, 255};
  const Rgba clear{0, 0, 0, 0};
  // The bar of "not-allowed" runs from lower left to upper right, and the rest of the ring's middle is empty.
  EXPECT_EQ(at("not-allowed", 0.35, 0.65), red);
  EXPECT_EQ(at("not-allowed", 0.65, 0.35), red);
  EXPECT_EQ(at("not-allowed", 0.35, 0.35), clear);
  EXPECT_EQ(at("not-allowed", 0.65, 0.65), clear);
  // The middle of a slot of "wait" is not filled, though the halo reaches into it.
  EXPECT_NE(at("wait", 0.48, 0.48 - 0.48 * 0.58), red);
  EXPECT_EQ(at("wait", 0.48 + 0.48 * 0.58 * std::sin(0.3927), 0.48 - 0.48 * 0.58 * std::cos(0.3927)), red);
  // The lines of the menu are cut out of it, and the menu is filled between them.
  EXPECT_NE(at("context-menu", 0.67, 0.545), red);
  EXPECT_EQ(at("context-menu", 0.67, 0.61), red);
}

TEST(Rasteriser, TheDefaultArrowAtSpriteSize) {
  const PointerSprite red = render_shape(in("red"), "default", 88).value();
  EXPECT_EQ(red.pixels.width, 63u);
  EXPECT_EQ(red.pixels.height, 99u);
  EXPECT_NEAR(red.hotspot.x, 5.28, 1e-12);
  EXPECT_NEAR(red.hotspot.y, 5.28, 1e-12);

  const struct {
    const char* texture;
    std::uint32_t x, y;
    Rgba colour;
  } cases[] = {
      {"red", 18, 49, {239, 68, 68, 255}},    {"red", 2, 49, {255, 255, 255, 255}},
      {"red", 0, 49, {0, 0, 0, 0}},           {"white", 18, 49, {255, 255, 255, 255}},
      {"white", 2, 49, {0, 0, 0, 255}},       {"black", 18, 49, {0, 0, 0, 255}},
      {"black", 2, 49, {255, 255, 255, 255}}, {"amber", 2, 49, {0x18, 0x18, 0x1B, 255}},
  };
  for (const auto& [texture, x, y, colour] : cases) {
    EXPECT_EQ(pixel(render_shape(in(texture), "default", 88)->pixels, x, y), colour) << texture << " " << x;
  }
  const auto black = render_shape(in("black"), "default", 88);
  EXPECT_EQ(render_shape(in("captured"), "default", 88), black);
  EXPECT_EQ(render_shape(in("orange"), "default", 88), black);
}

TEST(Rasteriser, SizesBelowFourPixelsOrAboveTheBoundGiveNothing) {
  const struct {
    double px;
    std::uint32_t width, height;
  } cases[] = {{3.9, 0, 0}, {4, 3, 4}, {160, 115, 179}, {NAN, 0, 0}, {INFINITY, 0, 0}, {3700, 0, 0}, {1e9, 0, 0}};
  for (const auto& [px, width, height] : cases) {
    const auto arrow = render_shape(in("black"), "default", px);
    EXPECT_EQ(arrow ? arrow->pixels.width : 0, width) << px;
    EXPECT_EQ(arrow ? arrow->pixels.height : 0, height) << px;
  }
}

TEST(Rasteriser, OpacityFadesTheAlphaAlone) {
  const image::RgbaImage full = render_shape(in("blue"), "pointer", 88)->pixels;
  const image::RgbaImage half = render_shape(in("blue", 0.5), "pointer", 88)->pixels;
  const image::RgbaImage none = render_shape(in("blue", 0), "pointer", 88)->pixels;
  ASSERT_EQ(half.bytes.size(), full.bytes.size());
  for (std::size_t i = 0; i < full.bytes.size(); i += 4) {
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(half.bytes[i + k], full.bytes[i + k]) << i;
      EXPECT_EQ(none.bytes[i + k], full.bytes[i + k]) << i;
    }
    EXPECT_NEAR(half.bytes[i + 3], full.bytes[i + 3] / 2.0, 1) << i;
    EXPECT_EQ(none.bytes[i + 3], 0) << i;
  }
}

/// The rasteriser as plainly as it can be written: every sample against every polygon, the whole disc around every
/// pixel. The fast one must give the same bytes.
std::optional<PointerSprite> render_plainly(const CursorStyle& style, std::string_view name, double px) {
  const auto shape = silhouette(name);
  if (!shape || !(px >= 4) || !std::isfinite(px)) return std::nullopt;
  double mx = 0;
  double my = 0;
  for (const Polygon& polygon : shape->polygons) {
    for (const Point& p : polygon) mx = std::max(mx, p.x), my = std::max(my, p.y);
  }
  const auto width = static_cast<std::uint32_t>(std::max(1.0, std::round(px * (mx + 0.12))));
  const auto height = static_cast<std::uint32_t>(std::max(1.0, std::round(px * (my + 0.12))));
  const double o = 0.06 * px;
  std::vector<Polygon> placed;
  std::vector<Rect> boxes;
  for (const Polygon& polygon : shape->polygons) {
    Polygon& into = placed.emplace_back();
    for (const Point& p : polygon) into.push_back({p.x * px + o, p.y * px + o});
    const auto [left, right] = std::ranges::minmax(into | std::views::transform(&Point::x));
    const auto [top, bottom] = std::ranges::minmax(into | std::views::transform(&Point::y));
    boxes.push_back({left, top, right - left, bottom - top});
  }
  // A polygon whose box leaves a sample out winds around it zero times.
  const auto winding = [&](std::size_t index, double sx, double sy) {
    const Polygon& polygon = placed[index];
    const Rect& box = boxes[index];
    if (sx < box.x || sx > box.right() || sy < box.y || sy > box.bottom()) return 0;
    int sum = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
      const Point& a = polygon[i];
      const Point& b = polygon[(i + 1) % polygon.size()];
      const double cross = (b.x - a.x) * (sy - a.y) - (sx - a.x) * (b.y - a.y);
      if (a.y <= sy) {
        if (b.y > sy && cross > 0) ++sum;
      } else if (b.y <= sy && cross < 0) {
        --sum;
      }
    }
    return sum;
  };
  std::vector<int> covered(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      int count = 0;
      for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
          int sum = 0;
          for (std::size_t k = 0; k < placed.size(); ++k) sum += winding(k, x + (i + 0.5) / 4, y + (j + 0.5) / 4);
          count += sum != 0;
        }
      }
      covered[std::size_t{y} * width + x] = count * 255 / 16;
    }
  }
  const double rf = 0.05 * px;
  const int ri = static_cast<int>(std::ceil(rf));
  std::vector<int> halo(covered.size());
  for (std::int64_t y = 0; y < height; ++y) {
    for (std::int64_t x = 0; x < width; ++x) {
      int most = 0;
      for (std::int64_t dy = -ri; dy <= ri; ++dy) {
        for (std::int64_t dx = -ri; dx <= ri; ++dx) {
          const std::int64_t at_x = x + dx;
          const std::int64_t at_y = y + dy;
          if (dx * dx + dy * dy > rf * rf + 0.25 || at_x < 0 || at_y < 0 || at_x >= width || at_y >= height) continue;
          most = std::max(most, covered[at_y * width + at_x]);
        }
      }
      halo[y * width + x] = most;
    }
  }
  const TextureColors& colours = texture_colors(style.texture);
  const double a = std::clamp(style.opacity, 0.0, 1.0);
  const auto byte = [](double value) { return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0, 255.0)); };
  image::RgbaImage picture{width, height, image::Bytes(covered.size() * 4)};
  for (std::size_t i = 0; i < covered.size(); ++i) {
    const double f = covered[i] / 255.0;
    const double g = halo[i] / 255.0;
    const double alpha = f + (1 - f) * g;
    if (alpha <= 0) continue;
    for (std::size_t k = 0; k < 3; ++k)
      picture.bytes[i * 4 + k] = byte((f * colours.fill[k] + (1 - f) * g * colours.outline[k]) / alpha);
    picture.bytes[i * 4 + 3] = byte(a * alpha * 255);
  }
  return PointerSprite{std::move(picture), {shape->hotspot.x * px + o, shape->hotspot.y * px + o}};
}

TEST(Rasteriser, GivesWhatTheRuleGivesSampleBySampleForEveryShape) {
  const CursorStyle style = in("amber", 0.7);
  std::vector<std::pair<std::string_view, double>> cases;
  for (const char* name : kNames) {
    for (const double px : {4.0, 9.5, 44.3}) cases.emplace_back(name, px);
  }
  // At the size of the pages' pictures, a few shapes of each kind: a table, holes, arcs, and badges.
  for (const char* name : {"default", "wait", "grabbing", "context-menu"}) cases.emplace_back(name, 88);
  for (const auto& [name, px] : cases) {
    const auto fast = render_shape(style, name, px);
    const auto plain = render_plainly(style, name, px);
    ASSERT_TRUE(fast && plain) << name << " at " << px;
    EXPECT_EQ(fast->pixels.width, plain->pixels.width) << name << " at " << px;
    EXPECT_EQ(fast->pixels.height, plain->pixels.height) << name << " at " << px;
    EXPECT_EQ(fast->hotspot, plain->hotspot) << name << " at " << px;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < std::min(fast->pixels.bytes.size(), plain->pixels.bytes.size()); ++i)
      differing += fast->pixels.bytes[i] != plain->pixels.bytes[i];
    EXPECT_EQ(differing, 0u) << name << " at " << px;
  }
}

}  // namespace
}  // namespace velnor::cursor
