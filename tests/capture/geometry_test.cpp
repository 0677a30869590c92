#include "capture/geometry.hpp"

#include <unistd.h>

#include "capture/regions.hpp"
#include "capture/screen_backend.hpp"
#include "capture/support/fake_desktop.hpp"
#include "support/testing.hpp"

namespace velnor::capture {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Optional;

class GeometryTest : public ::testing::Test {
 protected:
  GeometryTest() { displays_.all = {{1, {0, 0, 2560, 1440}, 5120, true}, {2, {2560, 0, 1920, 1080}, 1920}}; }

  testing::FakeDisplays displays_;
  testing::FakeWindows windows_;
  Geometry geometry_{displays_, windows_};
};

TEST_F(GeometryTest, OnlyWellFormedIdsOfThingsThatExistHaveARectangle) {
  windows_.add(1, {10, 10, 100, 100});
  for (const char* source : {"display:1", "display:+1", "display:01", "window:+1"}) {
    EXPECT_TRUE(geometry_.source_rect(source)) << source;
  }
  for (const char* source : {"display:99", "display:-1", "display:", "display:+", "display:++1", "display:1x",
                             "display: 1", "display:4294967297", "window:2", "window:abc", "element:1", "1", ""}) {
    EXPECT_FALSE(geometry_.source_rect(source)) << source;
  }
}

TEST_F(GeometryTest, WindowIsSnappedToTheGridOfTheDisplayUnderItsCentre) {
  const std::pair<Rect, Rect> cases[] = {
      {{5, 7, 1001, 601}, {5, 7, 1000, 601}},
      {{2400, 7, 1003, 601}, {2400, 7, 1000, 600}},
      {{5, 7, 1, 1}, {5, 7, 2, 1}},
      {{-2000, 7, 1001, 601}, {-2000, 7, 1001, 601}},
  };
  for (const auto& [bounds, snapped] : cases) {
    windows_.all.clear();
    windows_.add(7, bounds);
    EXPECT_EQ(geometry_.source_rect("window:7"), snapped) << json::write(bounds);
  }
}

TEST_F(GeometryTest, SharedEdgeBelongsToTheDisplayThatStartsThere) {
  EXPECT_EQ(geometry_.display_at_point({2560, 0}), "display:2");
  EXPECT_EQ(geometry_.scale_at_point({2559.5, 0}), 2);
  EXPECT_EQ(geometry_.display_bounds_at_point({2560, 1080}), std::nullopt);
  EXPECT_EQ(geometry_.widest_display_pixels(), 5120);
}

TEST_F(GeometryTest, OnlyOtherApplicationsOrdinaryWindowsInFrontHideAWindow) {
  const Rect rect{0, 0, 100, 100};
  windows_.add(1, rect).layer = platform::WindowLayer::popup;
  windows_.add(2, rect).alpha = 0.01;
  windows_.add(3, rect).pid = getpid();
  windows_.add(4, rect).on_screen = false;
  windows_.add(5, {100, 0, 50, 50});
  windows_.add(6, rect);
  windows_.add(7, rect);
  EXPECT_EQ(geometry_.visible_region("window:6", rect), std::nullopt);
  EXPECT_THAT(geometry_.visible_region("window:7", rect), Optional(IsEmpty()));
  EXPECT_EQ(geometry_.visible_region("display:7", rect), std::nullopt);

  windows_.all[4].frame = {60, -20, 100, 200};
  EXPECT_THAT(geometry_.visible_region("window:6", rect), Optional(ElementsAre(Rect{0, 0, 60, 100})));
}

TEST_F(GeometryTest, AtMostTwentyFourWindowsAreSubtracted) {
  for (std::uint32_t i = 0; i < 30; ++i) windows_.add(i + 1, {i * 10.0, 0, 10, 10});
  windows_.add(99, {0, 0, 300, 10});
  EXPECT_THAT(geometry_.visible_region("window:99", {0, 0, 300, 10}), Optional(ElementsAre(Rect{240, 0, 60, 10})));
}

TEST(SubtractRects, LeavesFewDisjointPieces) {
  struct Case {
    const char* name;
    Rect base;
    std::vector<Rect> holes, left;
  };
  const Rect square{0, 0, 100, 100};
  const Case cases[] = {
      {"an untouched sliver stays", {0, 0, 1, 1}, {{1, 0, 5, 5}}, {{0, 0, 1, 1}}},
      {"covered", square, {{-5, -5, 200, 200}}, {}},
      {"in the middle",
       square,
       {{40, 30, 20, 10}},
       {{0, 0, 100, 30}, {0, 30, 40, 10}, {60, 30, 40, 10}, {0, 40, 100, 60}}},
      {"a thin gap is dropped", square, {{0, 0, 50, 100}, {51, 0, 49, 100}}, {}},
      {"rows join", square, {{50, 0, 50, 30}, {50, 20, 50, 80}}, {{0, 0, 50, 100}}},
      {"noise makes no edge", {0, 0, 4, 4}, {{1e-17, 0, 2, 4}}, {{2, 0, 2, 4}}},
  };
  for (const Case& c : cases) EXPECT_EQ(subtract_rects(c.base, c.holes), c.left) << c.name;
}

struct FakeScreen final : platform::Screen {
  using Opened = Result<std::unique_ptr<platform::Grabber>>;

  platform::ScreenAccess access() override { return answer; }
  Opened grab_display(platform::DisplayNumber, const platform::DisplayGrabOptions&) override { return fail("broken"); }
  Opened grab_window(platform::WindowNumber) override { return fail("broken"); }

  platform::ScreenAccess answer = platform::ScreenAccess::granted;
};

class ListingTest : public GeometryTest {
 protected:
  std::string refusal(const char* source) { return backend_.capture_frame(source, {}).error().text(); }

  FakeScreen screen_;
  ScreenCaptureBackend backend_{screen_, geometry_};
};

TEST_F(ListingTest, ListsWhatIsWorthSharingUnderAUsefulTitle) {
  windows_.add(1, {0, 0, 63, 64});
  windows_.add(2, {0, 0, 64, 64}).layer = platform::WindowLayer::floating;
  windows_.add(3, {0, 0, 64, 64}).alpha = 0;
  windows_.add(4, {0, 0, 64, 64}).on_screen = false;
  windows_.add(5, {0, 0, 64, 64});
  windows_.add(6, {0, 0, 1001, 701}).app = "Paint";

  EXPECT_EQ(json::write(backend_.list_windows()),
            R"([{"id":"window:5","kind":"window","title":"Window 5","width":0,"height":0,)"
            R"("contentWidth":64.0,"contentHeight":64.0},)"
            R"({"id":"window:6","kind":"window","title":"Paint window","width":0,"height":0,"app":"Paint",)"
            R"("contentWidth":1000.0,"contentHeight":701.0}])");
  EXPECT_EQ(backend_.list_sources().back().title, "Display 2");
}

TEST_F(ListingTest, SaysWhyASourceCannotBeCaptured) {
  EXPECT_EQ(refusal("display:1"), "capture failed: broken");
  for (const char* source : {"display:01", "display:+1", "display:3"}) {
    EXPECT_EQ(refusal(source), "the requested source is unavailable") << source;
  }
  screen_.answer = platform::ScreenAccess::denied;
  EXPECT_EQ(refusal("display:1"), "screen recording permission not granted");
  EXPECT_THAT(backend_.list_sources(), IsEmpty());
  screen_.answer = platform::ScreenAccess::unsupported;
  EXPECT_EQ(refusal("display:1"), "screen capture is not supported on this system");
  EXPECT_EQ(json::write(backend_.permission()), R"({"supported":false,"granted":false})");
}

}  // namespace
}  // namespace velnor::capture
