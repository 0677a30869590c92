#include "base/utility.hpp"
#include "platform/linux/screen_services.hpp"
#include "platform/support/no_compositor.hpp"
#include "platform/support/root_pixels.hpp"
#include "platform/support/test_window.hpp"
#include "support/testing.hpp"

#include "platform/linux/x11/connection.hpp"

namespace velnor::platform {
namespace {

using testing::eventually;
using testing::must;

/// On a bare X server the screen shows the root's own colour where no window is, and so does a grab that composes.
TEST(BackgroundWithoutCompositor, IsTheRootsColourUnderALeftOutWindow) {
  testing::end_compositor();
  auto x = must(x11::Connection::open());
  const ScopeExit restore([&] { testing::set_root_colour(x, 0); });
  constexpr testing::Colour kRoot = 0x336699;
  testing::set_root_colour(x, kRoot);
  ASSERT_TRUE(eventually([&] { return testing::root_pixel(x, {1000, 900}) == kRoot; }));

  ProtectedWindows protected_windows;
  const auto screen = must(open_screen(&protected_windows));
  const testing::TestWindow panel({.bounds = {900, 800, 300, 200}, .colour = 0x7030d0, .popup = true});
  protected_windows.add(panel.number());
  const auto grabber = must(screen->grab_display(must(open_displays())->list().front().number, {}));
  EXPECT_TRUE(eventually([&] {
    const auto image = grabber->grab();
    if (!image) return false;
    const std::uint8_t* pixel = image->pixels + 900 * image->stride() + 1000 * 4;
    return (pixel[2] << 16 | pixel[1] << 8 | pixel[0]) == static_cast<int>(kRoot);
  }));
}

}  // namespace
}  // namespace velnor::platform
