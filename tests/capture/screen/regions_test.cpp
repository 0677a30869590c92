#include <unistd.h>

#include "capture/regions/offered.hpp"
#include "capture/screen/services_fixture.hpp"
#include "platform/support/test_window.hpp"

namespace velnor::capture::regions {
namespace {

using testing::eventually;
using testing::TestWindow;

using RegionsOnScreen = testing::ServicesFixture;

TEST_F(RegionsOnScreen, WindowsAreOfferedByTheirFramesFrontFirstWithoutTheHostsOwn) {
  const Geometry geometry = services_->geometry();
  const TestWindow back({.title = "Back", .bounds = {100, 100, 400, 300}});
  const TestWindow front({.title = "Front", .bounds = {300, 250, 400, 300}});
  const TestWindow own({.title = "Own", .bounds = {900, 100, 300, 300}, .pid = getpid()});
  const TestWindow popup({.title = "Menu", .bounds = {1300, 100, 300, 300}, .popup = true});
  const std::string display = geometry.display_at_point({110, 110}).value();
  const Rect screen = geometry.display_rect(display).value();

  // The window manager frames them a moment after they map.
  const auto framed = [&](const TestWindow& window) {
    const auto info = geometry.window_info(window.source_id());
    return info && info->frame.height > info->bounds.height ? info : std::nullopt;
  };
  ASSERT_TRUE(eventually([&] { return framed(back) && framed(front); }));
  std::vector<CropRegion> offered;
  ASSERT_TRUE(eventually([&] {
    offered = for_display(geometry, display);
    return offered.size() == 2;
  }));
  EXPECT_EQ(offered[0].id, front.source_id());
  EXPECT_EQ(offered[1].id, back.source_id());
  const Rect frame = framed(front)->frame;
  EXPECT_EQ(offered[0].rect, (Rect{(frame.x - screen.x) / screen.width, (frame.y - screen.y) / screen.height,
                                   frame.width / screen.width, frame.height / screen.height}));
  EXPECT_EQ(offered[0].app, "Tester");
  EXPECT_EQ(offered[0].title, "Front");

  EXPECT_EQ(window_names(geometry, front.source_id()), (WindowNames{"Tester", "Front"}));
  EXPECT_EQ(window_names(geometry, own.source_id()), std::nullopt);
  EXPECT_EQ(window_names(geometry, popup.source_id()), std::nullopt);
}

}  // namespace
}  // namespace velnor::capture::regions
