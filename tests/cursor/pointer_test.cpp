#include <chrono>
#include <cmath>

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

TEST(Silhouettes, EveryNameIsAnchoredAtTheOriginAndOtherNamesHaveNone) {
  const char* names[] = {"auto",      "default",     "text",        "vertical-text", "move",        "all-scroll",
                         "e-resize",  "w-resize",    "ew-resize",   "col-resize",    "n-resize",    "s-resize",
                         "ns-resize", "row-resize",  "nw-resize",   "se-resize",     "nwse-resize", "ne-resize",
                         "sw-resize", "nesw-resize", "cell",        "crosshair",     "grab",        "grabbing",
                         "pointer",   "wait",        "not-allowed", "zoom-in",       "zoom-out",    "progress",
                         "help",      "copy",        "alias",       "no-drop",       "context-menu"};
  static_assert(std::size(names) == 35);
  for (const char* name : names) {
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

}  // namespace
}  // namespace velnor::cursor
