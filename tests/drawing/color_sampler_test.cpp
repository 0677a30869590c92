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

}  // namespace
}  // namespace velnor::drawing
