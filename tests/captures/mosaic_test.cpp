#include "captures/mosaic.hpp"

#include <limits>

#include "support/testing.hpp"

namespace velnor::captures::mosaic {
namespace {

using annot::MosaicEffect;

/// A frame whose every pixel differs from its neighbours, with an alpha that tells pixels apart too.
image::RgbaImage pattern(std::uint32_t width, std::uint32_t height) {
  image::RgbaImage frame{width, height, image::Bytes(std::size_t{width} * height * 4)};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = frame.bytes.data() + frame.offset(x, y);
      p[0] = static_cast<std::uint8_t>(x * 7 + y * 3);
      p[1] = static_cast<std::uint8_t>(x * 13 + y * 29);
      p[2] = static_cast<std::uint8_t>((x ^ y) * 11);
      p[3] = static_cast<std::uint8_t>(100 + (x + y) % 100);
    }
  }
  return frame;
}

Quad rect(double x0, double y0, double x1, double y1) { return {{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}}; }

image::RgbaImage applied(image::RgbaImage frame, const std::vector<MosaicRegion>& regions) {
  apply(frame.bytes, frame.width, frame.height, regions);
  return frame;
}

const std::uint8_t* at(const image::RgbaImage& frame, std::uint32_t x, std::uint32_t y) {
  return frame.bytes.data() + frame.offset(x, y);
}

bool same_colour(const std::uint8_t* a, const std::uint8_t* b) { return std::equal(a, a + 3, b); }

void expect_alpha_kept(const image::RgbaImage& before, const image::RgbaImage& after) {
  for (std::size_t i = 3; i < before.bytes.size(); i += 4) ASSERT_EQ(before.bytes[i], after.bytes[i]) << i / 4;
}

TEST(Mosaic, ContainsIsTrueOnEdgesAndCornersEitherWayRound) {
  const Quad clockwise = rect(0, 0, 10, 10);
  const Quad counter = {{clockwise[3], clockwise[2], clockwise[1], clockwise[0]}};
  struct Case {
    double x, y;
    bool inside;
  };
  for (const Case c : {Case{5, 5, true}, Case{0, 0, true}, Case{10, 10, true}, Case{10, 5, true}, Case{5, 0, true},
                       Case{10.001, 5, false}, Case{-0.001, 5, false}, Case{5, 10.001, false}}) {
    EXPECT_EQ(contains(clockwise, c.x, c.y), c.inside) << c.x << "," << c.y;
    EXPECT_EQ(contains(counter, c.x, c.y), c.inside) << c.x << "," << c.y;
  }
}

TEST(Mosaic, BlocksLieOnAGridFromTheOriginAndAverageTheirWholeArea) {
  const auto before = pattern(25, 25);
  const auto after = applied(before, {{.quad = rect(0, 0, 25, 25), .cell = 10}});
  expect_alpha_kept(before, after);
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> blocks = {{0, 10}, {10, 20}, {20, 25}};
  for (const auto [y0, y1] : blocks) {
    for (const auto [x0, x1] : blocks) {
      std::array<std::uint64_t, 3> sum{};
      for (std::uint32_t y = y0; y < y1; ++y) {
        for (std::uint32_t x = x0; x < x1; ++x) {
          for (int k = 0; k < 3; ++k) sum[k] += at(before, x, y)[k];
          ASSERT_TRUE(same_colour(at(after, x, y), at(after, x0, y0))) << x << "," << y;
        }
      }
      const std::uint64_t n = std::uint64_t{y1 - y0} * (x1 - x0);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(at(after, x0, y0)[k], (sum[k] + n / 2) / n);
    }
  }
  EXPECT_FALSE(same_colour(at(after, 9, 0), at(after, 10, 0)));
}

TEST(Mosaic, SmallCellsAreRaisedToTheirMinimum) {
  const auto before = pattern(30, 30);
  const Quad whole = rect(2, 3, 27, 26);
  EXPECT_EQ(applied(before, {{.quad = whole, .cell = 0.5}}), applied(before, {{.quad = whole, .cell = 2}}));
  const auto blurred = applied(before, {{.quad = whole, .cell = 1, .effect = MosaicEffect::blur}});
  EXPECT_EQ(blurred, applied(before, {{.quad = whole, .cell = 3, .effect = MosaicEffect::blur}}));
  EXPECT_NE(blurred, before);
}

TEST(Mosaic, OnlyPixelsWhoseCentresAreInsideChange) {
  const auto before = pattern(40, 40);
  // A square turned 45 degrees, and a triangle given with a repeated corner.
  const Quad diamond = {{{20, 4}, {36, 20}, {20, 36}, {4, 20}}};
  const Quad triangle = {{{2, 2}, {30, 2}, {2, 30}, {2, 30}}};
  for (const Quad& quad : {diamond, triangle}) {
    for (const MosaicEffect effect : {MosaicEffect::mosaic, MosaicEffect::blur}) {
      const auto after =
          applied(before, {{.quad = quad, .cell = 6, .effect = effect, .scrim = 0.5f, .color = {0, 200, 0}}});
      expect_alpha_kept(before, after);
      std::size_t changed = 0;
      for (std::uint32_t y = 0; y < 40; ++y) {
        for (std::uint32_t x = 0; x < 40; ++x) {
          if (contains(quad, x + 0.5, y + 0.5)) {
            changed += !same_colour(at(before, x, y), at(after, x, y));
          } else {
            ASSERT_TRUE(same_colour(at(before, x, y), at(after, x, y))) << x << "," << y;
          }
        }
      }
      EXPECT_GT(changed, 100u);
    }
  }
}

TEST(Mosaic, RegionsPartlyOutsideTheFrameAverageOnlyItsPixels) {
  const auto before = pattern(15, 15);
  const auto after = applied(before, {{.quad = rect(-20, -20, 40, 40), .cell = 10}});
  // The block from 10 to 19 holds only the frame's columns 10 to 14.
  std::uint64_t sum = 0;
  for (std::uint32_t y = 10; y < 15; ++y) {
    for (std::uint32_t x = 10; x < 15; ++x) sum += at(before, x, y)[0];
  }
  EXPECT_EQ(at(after, 14, 14)[0], (sum + 12) / 25);
  EXPECT_TRUE(same_colour(at(after, 10, 10), at(after, 14, 14)));
}

TEST(Mosaic, BlurNearTheEdgeRepeatsTheEdgeValues) {
  // A frame that is one colour but for its first column: a blur at the left edge sees that column repeated.
  image::RgbaImage frame{20, 20, image::Bytes(20 * 20 * 4, 100)};
  for (std::uint32_t y = 0; y < 20; ++y) frame.bytes[frame.offset(0, y)] = 250;
  const auto after = applied(frame, {{.quad = rect(0, 0, 20, 20), .cell = 3, .effect = MosaicEffect::blur}});
  EXPECT_GT(at(after, 0, 10)[0], at(after, 1, 10)[0]);
  EXPECT_GT(at(after, 1, 10)[0], 100);
  EXPECT_EQ(at(after, 19, 10)[0], 100);
  EXPECT_EQ(at(after, 10, 10)[1], 100);
}

/// The blur done the slow way: every sum taken afresh over the whole frame, which is the work box here.
image::RgbaImage slow_blur(image::RgbaImage frame, int r) {
  const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
  for (int k = 0; k < 3; ++k) {
    std::vector<int> a(w * h), b(w * h);
    for (int i = 0; i < w * h; ++i) a[i] = frame.bytes[i * 4 + k];
    const auto box = [&](const std::vector<int>& from, std::vector<int>& to, bool across) {
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          int sum = 0;
          for (int m = -r; m <= r; ++m) {
            sum += across ? from[y * w + std::clamp(x + m, 0, w - 1)] : from[std::clamp(y + m, 0, h - 1) * w + x];
          }
          to[y * w + x] = (sum + r) / (2 * r + 1);
        }
      }
    };
    for (int round = 0; round < 3; ++round) box(a, b, true), box(b, a, false);
    for (int i = 0; i < w * h; ++i) frame.bytes[i * 4 + k] = static_cast<std::uint8_t>(std::min(a[i], 255));
  }
  return frame;
}

TEST(Mosaic, BlurIsThreeRoundsOfABoxFilter) {
  const auto before = pattern(23, 17);
  // Cell 10 gives a radius of 6; cell 5 of 3.
  EXPECT_EQ(applied(before, {{.quad = rect(0, 0, 23, 17), .cell = 10, .effect = MosaicEffect::blur}}),
            slow_blur(before, 6));
  EXPECT_EQ(applied(before, {{.quad = rect(0, 0, 23, 17), .cell = 5, .effect = MosaicEffect::blur}}),
            slow_blur(before, 3));
}

TEST(Mosaic, LaterRegionsSeeEarlierOnes) {
  const auto before = pattern(30, 30);
  const MosaicRegion first{.quad = rect(0, 0, 20, 20), .cell = 5};
  const MosaicRegion second{.quad = rect(10, 10, 30, 30), .cell = 4, .effect = MosaicEffect::blur};
  EXPECT_EQ(applied(before, {first, second}), applied(applied(before, {first}), {second}));
  EXPECT_NE(applied(before, {first, second}), applied(before, {second, first}));
}

TEST(Mosaic, AFullScrimPaintsTheColourAndKeepsAlpha) {
  const auto before = pattern(20, 20);
  for (const MosaicEffect effect : {MosaicEffect::mosaic, MosaicEffect::blur}) {
    const auto after =
        applied(before, {{.quad = rect(5, 5, 15, 15), .cell = 4, .effect = effect, .scrim = 1, .color = {255, 0, 0}}});
    expect_alpha_kept(before, after);
    for (std::uint32_t y = 5; y < 15; ++y) {
      for (std::uint32_t x = 5; x < 15; ++x) {
        const std::uint8_t* p = at(after, x, y);
        ASSERT_EQ((std::array{p[0], p[1], p[2]}), (std::array<std::uint8_t, 3>{255, 0, 0}));
      }
    }
    EXPECT_TRUE(same_colour(at(after, 4, 4), at(before, 4, 4)));
  }
}

TEST(Mosaic, BadRegionsAndShortBuffersChangeNothing) {
  const auto before = pattern(20, 20);
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<MosaicRegion> skipped = {
      {.quad = rect(5, 5, 5, 15), .cell = 4},
      {.quad = rect(5, 5, nan, 15), .cell = 4},
      {.quad = rect(5, 5, inf, 15), .cell = 4, .effect = MosaicEffect::blur},
      {.quad = rect(5, 5, 15, 15), .cell = nan},
      {.quad = rect(5, 5, 15, 15), .cell = inf, .effect = MosaicEffect::blur},
      {.quad = rect(30, 30, 50, 50), .cell = 4, .scrim = 1},
      {.quad = rect(-50, -50, -10, -10), .cell = 4, .effect = MosaicEffect::blur, .scrim = 1},
  };
  EXPECT_EQ(applied(before, skipped), before);
  EXPECT_EQ(applied(before, {}), before);

  // Huge but finite values are capped at the frame, and become one block or a full-frame blur.
  const auto huge = applied(before, {{.quad = rect(-1e300, -1e300, 1e300, 1e300), .cell = 1e308}});
  EXPECT_TRUE(same_colour(at(huge, 0, 0), at(huge, 19, 19)));
  EXPECT_NE(applied(before, {{.quad = rect(0, 0, 20, 20), .cell = 1e308, .effect = MosaicEffect::blur}}), before);

  image::RgbaImage short_frame = before;
  short_frame.bytes.resize(short_frame.bytes.size() - 1);
  const auto kept = short_frame.bytes;
  apply(short_frame.bytes, 20, 20, std::vector<MosaicRegion>{{.quad = rect(0, 0, 20, 20), .cell = 4, .scrim = 1}});
  EXPECT_EQ(short_frame.bytes, kept);
}

TEST(Mosaic, DownscaleAveragesIntoAnOpaqueCopy) {
  const auto big = pattern(1920, 1080);
  const auto small = downscale(big.bytes, big.width, big.height, 640);
  ASSERT_EQ((std::array{small.width, small.height}), (std::array<std::uint32_t, 2>{640, 360}));
  for (std::size_t i = 3; i < small.bytes.size(); i += 4) ASSERT_EQ(small.bytes[i], 255);
  // Output pixel (1, 0) averages source columns 3 to 5 of rows 0 to 2.
  std::uint64_t sum = 0;
  for (std::uint32_t y = 0; y < 3; ++y) {
    for (std::uint32_t x = 3; x < 6; ++x) sum += at(big, x, y)[1];
  }
  EXPECT_EQ(at(small, 1, 0)[1], (sum + 4) / 9);

  const auto modest = pattern(600, 400);
  EXPECT_EQ(downscale(modest.bytes, 600, 400, 640), modest);
  EXPECT_EQ(downscale(modest.bytes, 600, 400, 0), modest);
}

}  // namespace
}  // namespace velnor::captures::mosaic
