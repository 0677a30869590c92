#include "drawing/color_sampler.hpp"

#include <gtest/gtest.h>

namespace velnor::drawing {
namespace {

TEST(ColorSampler, ComponentsAreClampedScaledAndRoundedHalfAwayFromZero) {
  struct Case {
    double red, green, blue;
    const char* color;
  };
  for (const Case& c : {Case{1.0, 0.5, 0.0, "#ff8000"}, Case{1.2, -0.3, 0.999, "#ff00ff"},
                        Case{0.5 / 255, 1.49 / 255, 0.1, "#01011a"}}) {
    EXPECT_EQ(sampled_color(c.red, c.green, c.blue), c.color) << c.red << " " << c.green << " " << c.blue;
  }
}

/// Four pixels by two, of a display two points by one: each pixel's blue byte is its column, green its row.
capture::RawFrame two_pixels_a_point() {
  capture::RawFrame frame{.format = capture::CaptureFormat::bgra, .width = 4, .height = 2};
  for (std::uint8_t row = 0; row < 2; ++row) {
    for (std::uint8_t column = 0; column < 4; ++column) frame.bytes.insert(frame.bytes.end(), {column, row, 0xff, 0});
  }
  return frame;
}

TEST(ColorSampler, ReadsThePixelUnderAPointAndNothingOffThePicture) {
  const capture::RawFrame frame = two_pixels_a_point();
  const Rect display{1920, 0, 2, 1};
  struct Case {
    Point at;
    std::optional<std::string> color;
  };
  for (const Case& c : {
           Case{{0, 0}, "#ff0000"},
           Case{{0.6, 0.2}, "#ff0001"},
           Case{{1.99, 0.99}, "#ff0103"},
           // Just left of or above the display is off it, not its first pixel.
           Case{{-0.2, 0}, std::nullopt},
           Case{{0, -0.2}, std::nullopt},
           Case{{2, 0}, std::nullopt},
           Case{{0, 1}, std::nullopt},
       }) {
    EXPECT_EQ(color_at(frame, display, c.at), c.color) << c.at.x << ", " << c.at.y;
  }
  capture::RawFrame video = frame;
  video.format = capture::CaptureFormat::nv12;
  EXPECT_EQ(color_at(video, display, {0, 0}), std::nullopt);
  EXPECT_EQ(color_at(frame, {0, 0, 0, 0}, {0, 0}), std::nullopt);
}

TEST(ColorSampler, TheLoupeIsCentredOnThePointerWithItsLabelWhereTheDisplayLeavesRoom) {
  const Rect second{1920, 0, 1280, 800};
  struct Case {
    Point at;
    bool left, up;
  };
  for (const Case& c : {
           Case{{1920 + 100, 100}, false, false},
           Case{{1920 + 1279, 100}, true, false},
           Case{{1920 + 100, 799}, false, true},
           Case{{1920 + 1279, 799}, true, true},
           // The room is counted from this display's own edges, not the first display's.
           Case{{1920 + 20, 20}, false, false},
       }) {
    const auto [frame, view] = place_loupe(c.at, second);
    EXPECT_EQ(frame.center(), c.at);
    EXPECT_EQ(frame.width, kLoupeWidth);
    EXPECT_EQ(view.left, c.left) << c.at.x << ", " << c.at.y;
    EXPECT_EQ(view.up, c.up) << c.at.x << ", " << c.at.y;
    EXPECT_EQ(view.color, std::nullopt);
  }
}

}  // namespace
}  // namespace velnor::drawing
