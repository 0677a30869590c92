#include "platform/linux/screen_services.hpp"
#include "platform/support/root_pixels.hpp"
#include "platform/support/test_window.hpp"
#include "support/testing.hpp"

#include "platform/linux/x11/connection.hpp"

namespace velnor::platform {
namespace {

using testing::Colour;
using testing::eventually;
using testing::must;
using testing::TestWindow;

constexpr Colour kOrange = 0xe07020;
constexpr Colour kViolet = 0x7030d0;

Colour pixel_of(const ScreenImage& image, Point point) {
  const std::uint8_t* pixel =
      image.pixels + static_cast<std::ptrdiff_t>(point.y) * image.stride() + static_cast<std::ptrdiff_t>(point.x) * 4;
  return static_cast<Colour>(pixel[2] << 16 | pixel[1] << 8 | pixel[0]);
}

/// Whether the grabber's latest picture shows `colour` at `point`, within a few grabs.
bool grabs(Grabber& grabber, Colour colour, Point point) {
  return eventually([&] {
    const auto image = grabber.grab();
    return image && pixel_of(*image, point) == colour;
  });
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

}  // namespace
}  // namespace velnor::platform
