#include "base/process.hpp"
#include "capture/screen_backend.hpp"
#include "capture/shared_capture.hpp"
#include "capture/support/viewer.hpp"
#include "platform/linux/screen_services.hpp"

namespace velnor::capture {
namespace {

using testing::Colour;
using testing::colour_at;
using testing::eventually;
using testing::must;
using testing::TestWindow;
using testing::Viewer;

constexpr Colour kOrange = 0xe07020;
constexpr Colour kTeal = 0x108080;
constexpr Colour kViolet = 0x7030d0;

class PicturesTest : public ::testing::Test {
 protected:
  CaptureSubscription watch(const std::string& source, const StreamOptions& options = {}) {
    return must(capture_.subscribe(source, options, viewer_.sink()));
  }
  std::string main_display() { return backend_.list_sources().front().id; }

  platform::ScreenSystem system_ = must(platform::open_screen_system());
  Geometry geometry_{*system_.displays, *system_.windows};
  ScreenCaptureBackend backend_{*system_.screen, geometry_};
  SharedCapture capture_{backend_};
  Viewer viewer_;
};

TEST_F(PicturesTest, DisplayShowsTrueColoursAndFollowsEachChange) {
  TestWindow window({.bounds = {100, 100, 400, 300}, .colour = kOrange});
  const auto watching = watch(main_display());
  EXPECT_TRUE(viewer_.sees_size({1920, 1080}));
  for (const Colour colour : {0xff0000, 0x00ff00, 0x0000ff, 0xffffff, 0x000000, 0x808080}) {
    window.paint({20, 40, 10, 10}, colour);
    EXPECT_TRUE(viewer_.sees(colour, {124, 144}));
  }
  EXPECT_TRUE(viewer_.sees(kOrange, {124, 152}));
}

TEST_F(PicturesTest, ViewersShareOneCaptureAndANewcomerNeedsNoChangeToSeeIt) {
  TestWindow window({.colour = kOrange});
  const testing::CapturedLog log;
  const auto watching = watch(window.source_id());
  ASSERT_TRUE(viewer_.sees(kOrange, {10, 10}));

  Viewer newcomer;
  const auto joined = must(capture_.subscribe(window.source_id(), {}, newcomer.sink()));
  EXPECT_TRUE(newcomer.sees(kOrange, {10, 10}));
  window.fill(kTeal);
  EXPECT_TRUE(newcomer.sees(kTeal, {10, 10}));
  EXPECT_TRUE(eventually([&] { return newcomer.latest() == viewer_.latest(); }));
  EXPECT_EQ(log.text().find("capture started"), log.text().rfind("capture started"));
}

TEST_F(PicturesTest, SmallerWishScalesThePicture) {
  const TestWindow window({.bounds = {600, 600, 300, 300}, .colour = kViolet});
  auto watching = watch(main_display());
  watching.retarget(PixelSize{1280, 1280}, 30);
  EXPECT_TRUE(viewer_.sees_size({1280, 720}));
  EXPECT_TRUE(viewer_.sees(kViolet, {410, 410}));
}

TEST_F(PicturesTest, CoveredWindowShowsItselfAndNeverItsCover) {
  TestWindow window({.bounds = {-50, 200, 403, 301}, .colour = kOrange});
  const TestWindow cover({.bounds = {0, 100, 600, 600}, .colour = kViolet});

  const FramePtr still = must(backend_.capture_frame(window.source_id(), {.format = CaptureFormat::bgra}));
  EXPECT_EQ(colour_at(*still, {0, 0}), kOrange);
  EXPECT_EQ(colour_at(*still, {399, 299}), kOrange);

  const auto watching = watch(window.source_id());
  EXPECT_TRUE(viewer_.sees_size({400, 300}));
  window.paint({200, 100, 20, 20}, kTeal);
  EXPECT_TRUE(viewer_.sees(kTeal, {210, 110}));
  EXPECT_TRUE(viewer_.sees(kOrange, {210, 122}));
}

TEST_F(PicturesTest, WindowIsFollowedThroughResizingMinimisingAndClosing) {
  std::optional<TestWindow> window(TestWindow::Options{.colour = kOrange});
  const auto watching = watch(window->source_id());
  ASSERT_TRUE(viewer_.sees_size({320, 240}));

  window->set_bounds({50, 50, 640, 400});
  EXPECT_TRUE(viewer_.sees(kOrange, {639, 399}));
  window->set_numbers("_GTK_FRAME_EXTENTS", {20, 20, 10, 30});
  EXPECT_TRUE(viewer_.sees_size({600, 360}));
  window->paint({20, 10, 4, 4}, kViolet);
  EXPECT_TRUE(viewer_.sees(kViolet, {0, 0}));

  window->minimise();
  ASSERT_TRUE(eventually([&] { return !backend_.capture_frame(window->source_id(), {}); }));
  window->fill(kTeal);
  system_.windows->restore(window->number());
  EXPECT_TRUE(viewer_.sees(kTeal, {300, 200}));

  EXPECT_FALSE(watching.source_ended());
  window.reset();
  EXPECT_TRUE(eventually([&] { return watching.source_ended(); }));
}

TEST_F(PicturesTest, ExcludedWindowsGiveWayToWhatLiesBehindThem) {
  TestWindow behind({.bounds = {100, 100, 800, 400}, .colour = kOrange});
  const TestWindow framed({.bounds = {150, 200, 200, 200}, .colour = kViolet});
  TestWindow overlay({.bounds = {400, 200, 200, 200}, .colour = kViolet, .popup = true});
  const auto watching = watch(main_display(), {.exclude_windows = {framed.number(), overlay.number(), 0x1fffff0}});
  EXPECT_TRUE(viewer_.sees(kOrange, {200, 300}));
  EXPECT_TRUE(viewer_.sees(kOrange, {200, 194})) << "its title bar goes with it";
  EXPECT_TRUE(viewer_.sees(kOrange, {500, 300}));

  behind.paint({390, 190, 20, 20}, kTeal);
  EXPECT_TRUE(viewer_.sees(kTeal, {500, 300})) << "a change that only the overlay's place shows";

  overlay.set_bounds({650, 200, 200, 200});
  std::optional<TestWindow> later(TestWindow::Options{.bounds = {700, 250, 50, 50}, .colour = 0x0000ff, .popup = true});
  EXPECT_TRUE(viewer_.sees(0x0000ff, {720, 270}));
  EXPECT_TRUE(viewer_.sees(kOrange, {800, 270}));
  later->set_numbers("_NET_WM_WINDOW_OPACITY", {0x80000000});
  EXPECT_TRUE(viewer_.sees(0x703890, {720, 270}));
  later.reset();
  EXPECT_TRUE(viewer_.sees(kOrange, {720, 270}));
}

TEST_F(PicturesTest, PointerIsDrawnOnRequestAndLeavesNoTrail) {
  const TestWindow window({.bounds = {100, 100, 400, 400}, .colour = kOrange});
  const auto move_pointer = [](const char* y) {
    must(process::run({{"xdotool", "mousemove", "200", y}}, testing::kPatience));
  };
  const auto shows_pointer = [](const FramePtr& frame, double y) {
    return frame && std::ranges::any_of(std::array{0, 1, 2, 3, 4, 5}, [&](int step) {
             return colour_at(*frame, {200.0 + step, y + 2 * step}) != kOrange;
           });
  };
  move_pointer("200");
  const auto watching = watch(main_display(), {.format = CaptureFormat::bgra, .cursor = true});
  ASSERT_TRUE(viewer_.sees(kOrange, {400, 400}));
  EXPECT_TRUE(eventually([&] { return shows_pointer(viewer_.latest(), 200); }));
  EXPECT_FALSE(shows_pointer(must(backend_.capture_frame(main_display(), {.format = CaptureFormat::bgra})), 200));

  move_pointer("300");
  EXPECT_TRUE(
      eventually([&] { return shows_pointer(viewer_.latest(), 300) && !shows_pointer(viewer_.latest(), 200); }));
}

TEST_F(PicturesTest, VirtualDisplayShowsItsPartOfTheDesktopUntilItIsRemoved) {
  const auto display = must(system_.virtual_displays->create({.name = "Extra", .modes = {{1178, 2554}}}));
  EXPECT_EQ(backend_.list_sources().back().title, "Extra");
  const TestWindow window({.bounds = {2000, 2000, 200, 200}, .colour = kTeal, .popup = true});
  const auto watching = watch(display_source(display));
  EXPECT_TRUE(viewer_.sees_size({1178, 2554}));
  EXPECT_TRUE(viewer_.sees(kTeal, {100, 2100}));

  system_.virtual_displays->destroy(display);
  EXPECT_TRUE(eventually([&] { return watching.source_ended(); }));
}

}  // namespace
}  // namespace velnor::capture
