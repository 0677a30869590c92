#include "platform/linux/screen_services.hpp"
#include "platform/support/root_pixels.hpp"
#include "platform/support/test_window.hpp"
#include "support/testing.hpp"

#include "platform/linux/x11/connection.hpp"
#include "platform/linux/x11/grab/compositor.hpp"
#include "platform/linux/x11/grab/ink_cover.hpp"

#include <X11/extensions/shape.h>

namespace velnor::platform {
namespace {

using testing::Colour;
using testing::eventually;
using testing::must;
using testing::TestWindow;
using x11::Area;
using x11::Spot;

constexpr Colour kOrange = 0xe07020;
constexpr Colour kViolet = 0x7030d0;
constexpr Colour kTeal = 0x20a0a0;

Colour pixel_of(const ScreenImage& image, Point point) {
  const std::uint8_t* pixel =
      image.pixels + static_cast<std::ptrdiff_t>(point.y) * image.stride() + static_cast<std::ptrdiff_t>(point.x) * 4;
  return static_cast<Colour>(pixel[2] << 16 | pixel[1] << 8 | pixel[0]);
}

/// Whether the grabber's latest picture shows `colour` at `point`, within a few grabs; if not, what it showed last.
::testing::AssertionResult grabs(Grabber& grabber, Colour colour, Point point) {
  std::optional<Colour> seen;
  if (eventually([&] {
        const auto image = grabber.grab();
        if (image) seen = pixel_of(*image, point);
        return seen == colour;
      })) {
    return ::testing::AssertionSuccess();
  }
  auto failure = ::testing::AssertionFailure()
                 << std::hex << "wanted " << colour << " at " << std::dec << point.x << "," << point.y << ", ";
  return seen ? failure << "saw " << std::hex << *seen : failure << "no picture came";
}

TEST(UncoveredSpots, AreTheTopmostFreePlacesAwayFromWindowsFirst) {
  const Area screen{0, 0, 1000, 800};
  struct Case {
    const char* what;
    Area area;
    std::vector<Area> covers;
    std::vector<Spot> spots;
  };
  const std::vector<Case> cases{
      {"nothing covers the area", screen, {}, {{0, 0}}},
      {"a window at the corner", screen, {{0, 0, 300, 200}}, {{340, 0}, {0, 240}, {340, 240}}},
      {"a gap narrower than the margin comes after the places clear of it",
       screen,
       {{0, 0, 300, 200}, {320, 0, 680, 800}},
       {{0, 240}, {300, 0}, {0, 200}}},
      {"only a strip too narrow for the margin", screen, {{0, 0, 1000, 790}}, {{0, 790}}},
      {"windows over all of it", screen, {{0, 0, 600, 800}, {500, 0, 500, 800}}, {}},
      {"a display away from the origin",
       {1920, 0, 1280, 720},
       {{1900, 0, 100, 100}},
       {{2040, 0}, {1920, 140}, {2040, 140}}},
  };
  for (const Case& c : cases) EXPECT_EQ(x11::uncovered_spots(c.area, c.covers, 40, 3), c.spots) << c.what;
}

TEST(InkCover, HidesTheTilesItDrewInAndThoseItClearedForAMoment) {
  using x11::InkCover;
  const Area window{100, 50, 200, 100};  // Four tiles across and two down, the last ones cut short.
  InkCover cover(window);
  const Instant start{};
  EXPECT_EQ(cover.covered(start), std::vector<Area>({{100, 50, 200, 64}, {100, 114, 200, 36}})) << "unread: drawn";

  struct Case {
    const char* what;
    Area changed;
    std::optional<Area> tiles;
  };
  const std::vector<Case> cases{
      {"inside one tile", {170, 60, 5, 5}, Area{164, 50, 64, 64}},
      {"across tiles, to the window's edge", {200, 100, 500, 500}, Area{164, 50, 136, 100}},
      {"from outside it", {0, 0, 110, 60}, Area{100, 50, 64, 64}},
      {"beside it", {0, 0, 100, 50}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(cover.tiles_of(c.changed), c.tiles) << c.what;

  // At the first look, all clear but one pixel of the third tile of the first row, and the last tile.
  std::vector<std::uint8_t> pixels(200 * 100 * 4, 0);
  pixels[(10 * 200 + 130) * 4 + 3] = 0x40;
  pixels[(99 * 200 + 199) * 4] = 0x01;
  cover.look(window, pixels.data(), 200 * 4, start);
  EXPECT_EQ(cover.covered(start), std::vector<Area>({{228, 50, 64, 64}, {292, 114, 8, 36}}));
  EXPECT_EQ(cover.next_change(start), std::nullopt);

  // Cleared later, a tile lingers; looked at again while clear, it keeps its first moment.
  const std::vector<std::uint8_t> clear(64 * 64 * 4, 0);
  cover.look({228, 50, 64, 64}, clear.data(), 64 * 4, start);
  const Instant later = start + InkCover::kLinger / 2;
  cover.look({228, 50, 64, 64}, clear.data(), 64 * 4, later);
  EXPECT_EQ(cover.covered(later), std::vector<Area>({{228, 50, 64, 64}, {292, 114, 8, 36}}));
  EXPECT_EQ(cover.next_change(later), start + InkCover::kLinger);
  EXPECT_EQ(cover.covered(start + InkCover::kLinger), std::vector<Area>({{292, 114, 8, 36}}));

  // Touched, a tile hides until looked at; still clear then, it lingers only if it had been drawn.
  cover.touch({110, 60, 1, 1});
  cover.touch({240, 60, 1, 1});
  EXPECT_EQ(cover.touched(), Area({100, 50, 192, 64}));
  EXPECT_EQ(cover.covered(start + InkCover::kLinger),
            std::vector<Area>({{100, 50, 64, 64}, {228, 50, 64, 64}, {292, 114, 8, 36}}));
  const std::vector<std::uint8_t> clear_row(200 * 64 * 4, 0);
  const Instant looked = start + 2 * InkCover::kLinger;
  cover.look({100, 50, 200, 64}, clear_row.data(), 200 * 4, looked);
  EXPECT_EQ(cover.touched(), std::nullopt);
  EXPECT_EQ(cover.covered(looked), std::vector<Area>({{292, 114, 8, 36}}));

  // Drawn again, or unreadable, a tile hides for good.
  cover.assume_drawn({110, 120, 1, 1});
  EXPECT_EQ(cover.covered(later + InkCover::kLinger), std::vector<Area>({{100, 114, 64, 36}, {292, 114, 8, 36}}));
}

class ProtectedWindowsTest : public ::testing::Test {
 protected:
  ProtectedWindows protected_;
  std::unique_ptr<Screen> screen_ = must(open_screen(&protected_));
  x11::Connection x_ = must(x11::Connection::open());
  DisplayNumber display_ = must(open_displays())->list().front().number;
};

TEST_F(ProtectedWindowsTest, StreamThatBeganBeforeTheWindowLeavesItOutFromThenOn) {
  const TestWindow below({.bounds = {100, 100, 600, 400}, .colour = kOrange});
  const auto grabber = must(screen_->grab_display(display_, {}));
  ASSERT_TRUE(grabs(*grabber, kOrange, {300, 300}));

  const TestWindow overlay({.bounds = {200, 200, 200, 200}, .colour = kViolet, .popup = true});
  protected_.add(overlay.number());
  EXPECT_TRUE(grabs(*grabber, kOrange, {300, 300}));
  EXPECT_TRUE(eventually([&] { return testing::root_pixel(x_, {300, 300}) == kViolet; }))
      << "the screen itself still shows it";

  // Its own exclusions stay when the host's set empties.
  const TestWindow other({.bounds = {500, 200, 100, 100}, .colour = kViolet, .popup = true});
  const auto own = must(screen_->grab_display(display_, {.exclude_windows = {other.number()}}));
  EXPECT_TRUE(grabs(*own, kOrange, {300, 300}));
  protected_.remove(overlay.number());
  EXPECT_TRUE(grabs(*grabber, kViolet, {300, 300}));
  EXPECT_TRUE(grabs(*own, kViolet, {300, 300}));
  EXPECT_TRUE(grabs(*own, kOrange, {550, 250}));
  EXPECT_TRUE(grabs(*grabber, kViolet, {550, 250}));
}

TEST_F(ProtectedWindowsTest, WindowGrabShowsTheWindowAloneWhateverCoversIt) {
  const TestWindow window({.bounds = {100, 100, 400, 300}, .colour = kOrange});
  const TestWindow overlay({.bounds = {50, 50, 600, 500}, .colour = kViolet, .popup = true});
  const auto grabber = must(screen_->grab_window(window.number()));
  EXPECT_TRUE(grabs(*grabber, kOrange, {200, 150}));
}

TEST_F(ProtectedWindowsTest, AWindowIsLeftOutOnlyWhereItIsSaidToShow) {
  const TestWindow below({.bounds = {100, 100, 600, 400}, .colour = kOrange});
  const TestWindow overlay({.bounds = {200, 200, 200, 200}, .colour = kViolet, .popup = true});
  const auto grabber = must(screen_->grab_display(display_, {}));
  protected_.add(overlay.number());
  ASSERT_TRUE(grabs(*grabber, kOrange, {300, 300})) << "until told, it counts as shown everywhere";
  protected_.set_shown(overlay.number(), Rect{200, 200, 200, 200});
  EXPECT_TRUE(grabs(*grabber, kOrange, {300, 300}));
  // Said to be elsewhere, or unmapped, it no longer makes the grab compose: the plain screen is read, which shows it.
  protected_.set_shown(overlay.number(), Rect{-5000, -5000, 100, 100});
  EXPECT_TRUE(grabs(*grabber, kViolet, {300, 300}));
  protected_.set_shown(overlay.number(), Rect{250, 250, 10, 10});
  EXPECT_TRUE(grabs(*grabber, kOrange, {300, 300}));
  protected_.set_shown(overlay.number(), std::nullopt);
  EXPECT_TRUE(grabs(*grabber, kViolet, {300, 300}));
}

/// Where a left-out overlay is clear the screen is read as it is, so neither what the overlay draws later nor what is
/// left on the screen of what it clears may ever show in a grab.
TEST_F(ProtectedWindowsTest, InkDrawnOrClearedWhileAStreamRunsNeverShowsInIt) {
  const TestWindow app({.bounds = {100, 100, 600, 400}, .colour = kOrange, .popup = true});
  TestWindow overlay({.bounds = {0, 0, 1920, 1080}, .popup = true, .translucent = true});
  overlay.paint({500, 400, 40, 40}, kViolet);
  protected_.add(overlay.number());
  ASSERT_TRUE(eventually([&] { return testing::root_pixel(x_, {520, 420}) == kViolet; })) << "the screen shows the ink";
  const auto grabber = must(screen_->grab_display(display_, {}));
  ASSERT_TRUE(grabs(*grabber, kOrange, {520, 420})) << "ink drawn before";
  ASSERT_TRUE(grabs(*grabber, kOrange, {220, 220}));

  // Grabs again and again until the screen has followed the overlay, and a few times more.
  const auto grabs_only_orange_until = [&](auto screen_followed) {
    int grabs_after = 0;
    int pictures = 0;
    const bool followed = eventually([&] {
      if (const auto image = grabber->grab()) {
        ++pictures;
        EXPECT_EQ(pixel_of(*image, {220, 220}), kOrange) << "picture " << pictures;
      }
      if (screen_followed()) ++grabs_after;
      return grabs_after > 5;
    });
    EXPECT_TRUE(followed);
  };
  overlay.paint({200, 200, 40, 40}, kViolet);
  grabs_only_orange_until([&] { return testing::root_pixel(x_, {220, 220}) == kViolet; });
  overlay.fill(0);
  grabs_only_orange_until([&] { return testing::root_pixel(x_, {220, 220}) == kOrange; });
  EXPECT_TRUE(grabs(*grabber, kOrange, {220, 220}));
}

/// A change below a left-out window that reaches no row of the screen's own shows all the same: below an opaque one,
/// the screen shows none of it, and below one with an alpha channel, the screen's compositor paints it again.
TEST_F(ProtectedWindowsTest, WhatChangesOnlyBelowALeftOutWindowShows) {
  TestWindow below({.bounds = {100, 100, 800, 400}, .colour = kOrange, .popup = true});
  const TestWindow panel({.bounds = {200, 200, 200, 200}, .colour = kViolet, .popup = true});
  TestWindow ink({.bounds = {500, 150, 300, 300}, .popup = true, .translucent = true});
  ink.paint({0, 0, 40, 40}, kViolet);
  protected_.add(panel.number());
  protected_.add(ink.number());
  const auto grabber = must(screen_->grab_display(display_, {}));
  ASSERT_TRUE(grabs(*grabber, kOrange, {300, 300}));
  ASSERT_TRUE(grabs(*grabber, kOrange, {700, 300}));

  below.paint({175, 175, 50, 50}, kTeal);
  EXPECT_TRUE(grabs(*grabber, kTeal, {300, 300})) << "below the opaque one";
  below.paint({575, 175, 50, 50}, kTeal);
  EXPECT_TRUE(grabs(*grabber, kTeal, {700, 300})) << "below the clear part of the other";
}

/// Below a left-out window, a window that hides all of the display is all that shows; unless it lets what is below it
/// show, through a hole in its shape or its clear parts.
TEST_F(ProtectedWindowsTest, AWindowThatCoversTheDisplayHidesWhatIsBelowItOnlyWhereItDrawsItself) {
  const TestWindow below({.bounds = {100, 100, 600, 400}, .colour = kOrange, .popup = true});
  TestWindow cover({.bounds = {0, 0, 1920, 1080}, .colour = kTeal, .popup = true});
  const TestWindow panel({.bounds = {200, 200, 200, 200}, .colour = kViolet, .popup = true});
  protected_.add(panel.number());
  const auto grabber = must(screen_->grab_display(display_, {}));
  EXPECT_TRUE(grabs(*grabber, kTeal, {300, 300}));
  cover.fill(kOrange);
  EXPECT_TRUE(grabs(*grabber, kOrange, {300, 300})) << "the picture follows the window";
  cover.fill(kTeal);
  ASSERT_TRUE(grabs(*grabber, kTeal, {300, 300}));

  XRectangle hole{250, 250, 100, 100};
  XShapeCombineRectangles(cover.connection().display(), cover.number(), ShapeBounding, 0, 0, &hole, 1, ShapeSubtract,
                          Unsorted);
  XFlush(cover.connection().display());
  EXPECT_TRUE(grabs(*grabber, kOrange, {300, 300})) << "through the hole";
  EXPECT_TRUE(grabs(*grabber, kTeal, {220, 220}));

  TestWindow clear({.bounds = {0, 0, 1920, 1080}, .popup = true, .translucent = true});
  clear.paint({0, 0, 80, 80}, kViolet);
  EXPECT_TRUE(grabs(*grabber, kViolet, {40, 40}));
  EXPECT_TRUE(grabs(*grabber, kOrange, {300, 300})) << "through its clear part";
}

/// The desktop's compositor paints a colour of its own where no window is, whatever the root's: the colour that the
/// screen shows at `free`, once it is neither the root's nor black, which can't tell a grab's mend from reading the
/// root.
class GroundTest : public ProtectedWindowsTest {
 protected:
  static constexpr Point kFree{1700, 950};

  void SetUp() override {
    testing::set_root_colour(x_, kRoot);
    // A window of an earlier test can still show until the compositor draws that part of the screen again: one of our
    // own, shown there and gone, makes it draw what is there now.
    {
      const TestWindow probe({.bounds = {kFree.x - 10, kFree.y - 10, 20, 20}, .colour = kViolet, .popup = true});
      ASSERT_TRUE(eventually([&] { return testing::root_pixel(x_, kFree) == kViolet; }));
    }
    // Until the compositor has drawn its first picture, which may come after the desktop is up, the screen shows the
    // root's own colour.
    ASSERT_TRUE(eventually([&] {
      ground_ = testing::root_pixel(x_, kFree);
      return ground_ != kRoot && ground_ != 0 && ground_ != kViolet;
    })) << "the screen shows "
        << std::hex << ground_;
  }
  void TearDown() override { testing::set_root_colour(x_, 0); }

  static constexpr Colour kRoot = 0x2a7f4f;
  Colour ground_ = 0;
};

/// Even when a left-out overlay covers all of the display.
TEST_F(GroundTest, LeavingWindowsOutShowsTheBackgroundThatTheScreenShows) {
  const TestWindow app({.bounds = {100, 100, 600, 400}, .colour = kOrange});
  // Ink near the corner where the grab would look first: it must look past it.
  TestWindow overlay({.bounds = {0, 0, 1920, 1080}, .popup = true, .translucent = true});
  overlay.paint({0, 0, 80, 80}, kViolet);
  const TestWindow panel({.bounds = {1500, 800, 400, 250}, .colour = kViolet, .popup = true});
  protected_.add(overlay.number());
  protected_.add(panel.number());
  ASSERT_TRUE(eventually([&] { return testing::root_pixel(x_, {40, 40}) == kViolet; })) << "the screen shows the ink";

  const auto grabber = must(screen_->grab_display(display_, {}));
  for (const Point point : {kFree, Point{40, 40}, Point{1000, 700}, Point{5, 1075}}) {
    EXPECT_TRUE(grabs(*grabber, ground_, point));
  }
  EXPECT_TRUE(grabs(*grabber, kOrange, {300, 300}));
}

/// As the colour sampler reads the screen: the host's windows show, ink and all, but for those it names, which cover
/// the display; and the ground shows through the clear parts of a window that covers all of it.
TEST_F(GroundTest, APictureWithTheProtectedWindowsLeavesOutOnlyThoseNamed) {
  const TestWindow app({.bounds = {100, 100, 600, 400}, .colour = kOrange});
  TestWindow ink({.bounds = {0, 0, 1920, 1080}, .popup = true, .translucent = true});
  ink.paint({0, 0, 80, 80}, kViolet);
  const TestWindow panel({.bounds = {1200, 100, 200, 200}, .colour = kTeal, .popup = true});
  TestWindow sampler({.bounds = {0, 0, 1920, 1080}, .popup = true, .translucent = true});
  sampler.paint({1000, 600, 200, 200}, kTeal);
  for (const WindowNumber window : {ink.number(), panel.number(), sampler.number()}) protected_.add(window);
  ASSERT_TRUE(eventually([&] { return testing::root_pixel(x_, {40, 40}) == kViolet; })) << "the screen shows the ink";

  const auto grabber =
      must(screen_->grab_display(display_, {.exclude_windows = {sampler.number()}, .with_protected = true}));
  EXPECT_TRUE(grabs(*grabber, ground_, kFree));
  EXPECT_TRUE(grabs(*grabber, ground_, {1100, 700})) << "below the named window";
  EXPECT_TRUE(grabs(*grabber, kViolet, {40, 40}));
  EXPECT_TRUE(grabs(*grabber, kTeal, {1300, 200}));
  EXPECT_TRUE(grabs(*grabber, kOrange, {300, 300}));
}

}  // namespace
}  // namespace velnor::platform
