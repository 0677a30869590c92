#include "drawing/trail.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velnor::drawing {
namespace {

using namespace std::chrono_literals;
using Time = std::chrono::steady_clock::time_point;

const Time kStart{std::chrono::seconds(1000)};

/// The trail as text, each part rounded to a hundredth: "from-to width/opacity".
std::string drawn(const std::vector<platform::TrailSegment>& segments) {
  std::string text;
  for (const auto& s : segments) {
    text += fmt::format("({},{})-({},{}) {:.2f}/{:.2f};", s.from.x, s.from.y, s.to.x, s.to.y, s.width, s.opacity);
  }
  return text;
}

TEST(LaserTrail, EachPartFadesAndThinsWithTheAgeOfItsLaterPointUntilItIsGone) {
  const TrailPoint points[] = {
      {{0, 0}, kStart}, {{10, 0}, kStart + 100ms}, {{10, 10}, kStart + 275ms}, {{20, 10}, kStart + 450ms}};
  struct Case {
    std::size_t made;  ///< How many of the points had been made by then.
    Time now;
    std::string parts;
  };
  const Case cases[] = {
      // A part whose later point has just been made is whole; one whose later point is half the trail's time old is
      // half as wide and half as opaque.
      {2, kStart + 100ms, "(0,0)-(10,0) 10.00/0.50;"},
      {3, kStart + 275ms, "(0,0)-(10,0) 5.00/0.25;(10,0)-(10,10) 10.00/0.50;"},
      // A point as old as the trail's time is gone, and the trail starts at the next one.
      {4, kStart + 450ms, "(10,10)-(20,10) 10.00/0.50;"},
      // Resting: one point left makes no part, and once it has aged out there is nothing either.
      {4, kStart + 625ms, ""},
      {4, kStart + 800ms, ""},
      {0, kStart, ""},
  };
  for (const auto& [made, now, parts] : cases) {
    EXPECT_EQ(drawn(trail_segments(std::span(points).first(made), now)), parts) << made << " points";
  }
}

TEST(LaserTrail, KeepsTheLastPointsAndForgetsWhatHasFaded) {
  Trail trail;
  for (int i = 0; i < 40; ++i) trail.add({{static_cast<double>(i), 0}, kStart + i * 1ms});
  // At 60 moves a second the trail holds some 21 points; it keeps the last 32 of a faster mouse.
  const auto parts = trail.at(kStart + 40ms);
  ASSERT_EQ(parts.size(), 31u);
  EXPECT_EQ(parts.front().from.x, 8);
  EXPECT_EQ(parts.back().to.x, 39);
  EXPECT_TRUE(trail.at(kStart + 39ms + kTrailLasts).empty());
  trail.add({{100, 100}, kStart + 1s});
  trail.add({{110, 100}, kStart + 1s});
  EXPECT_EQ(trail.at(kStart + 1s).size(), 1u) << "what had faded is not joined to a new move";
  trail.clear();
  EXPECT_TRUE(trail.at(kStart + 1s).empty());
}

TEST(LaserTrail, TakesTheColourOfAStyleWrittenInHexadecimal) {
  using Rgb = std::array<std::uint8_t, 3>;
  struct Case {
    std::string_view text;
    std::optional<Rgb> color;
  };
  const Case cases[] = {
      {"#ff2d55", Rgb{0xff, 0x2d, 0x55}},
      {"#FF2D55", Rgb{0xff, 0x2d, 0x55}},
      {"#f05", Rgb{0xff, 0x00, 0x55}},
      {"#f058", Rgb{0xff, 0x00, 0x55}},
      {"#ff2d5580", Rgb{0xff, 0x2d, 0x55}},
      {"", std::nullopt},
      {"#", std::nullopt},
      {"#ff2d5", std::nullopt},
      {"ff2d55", std::nullopt},
      {"#gg2d55", std::nullopt},
      {"#ff2d55zz", std::nullopt},
      {"#+f2d55", std::nullopt},
      {"#-f2d55", std::nullopt},
      {"red", std::nullopt},
      {"rgb(1,2,3)", std::nullopt},
  };
  for (const auto& [text, color] : cases) EXPECT_EQ(hex_color(text), color) << text;
}

}  // namespace
}  // namespace velnor::drawing
