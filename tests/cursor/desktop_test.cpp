#include "cursor/shape_watch.hpp"
#include "cursor/source_cursor.hpp"
#include "platform/linux/input_services.hpp"
#include "platform/linux/screen_services.hpp"
#include "platform/support/test_cursor.hpp"
#include "support/manual_clock.hpp"
#include "support/testing.hpp"

namespace velnor::cursor {
namespace {

using testing::must;

class SystemCursor : public ::testing::Test {
 protected:
  SystemCursor() { warp_pointer(window_, 150, 150); }

  testing::TestWindow window_{{.bounds = {100, 100, 400, 200}, .popup = true}};
  std::unique_ptr<platform::Cursor> system_ = must(platform::open_cursor());
  fsutil::TempDir data_ = testing::temp_dir();
  Registry registry_{data_.path(), NameTable::read(*system_)};
};

TEST_F(SystemCursor, TheThemesShapesAreKnownByName) {
  for (const char* keyword :
       {"default", "text", "pointer", "crosshair", "grabbing", "ew-resize", "not-allowed", "copy", "help"}) {
    show_cursor(window_, keyword);
    EXPECT_EQ(Showing::read(*system_, registry_).value().name, keyword);
  }
}

TEST_F(SystemCursor, ColourIsFreedOfItsAlpha) {
  show_cursor(window_, {0x80402010, 0, 0xff010203});
  const NativeShape shape = system_->read_shape().value();
  EXPECT_EQ(shape.bitmap, (image::RgbaImage{3, 1, {128, 64, 32, 128, 0, 0, 0, 0, 1, 2, 3, 255}}));
  EXPECT_EQ(shape.hotspot, (Point{2, 0}));
}

TEST_F(SystemCursor, OnlyAChangeOfShapeIsNews) {
  ShapeWatch watch(*system_, registry_);
  show_cursor(window_, "text");
  EXPECT_TRUE(watch.poll());
  EXPECT_FALSE(watch.poll());
  show_cursor(window_, "text");
  EXPECT_FALSE(watch.poll());

  show_cursor(window_, {0, 0, 0});
  EXPECT_TRUE(watch.poll());
  EXPECT_EQ(watch.showing(), std::nullopt);
  EXPECT_FALSE(watch.poll());
}

TEST_F(SystemCursor, ThePositionIsNewsOnlyWhileItChangesInsideTheSource) {
  const auto displays = must(platform::open_displays());
  const auto windows = must(platform::open_windows());
  testing::ManualClock clock;
  SourceCursor tracker(window_.source_id(), {*displays, *windows}, *system_, clock);

  const struct {
    int x, y;
    bool news;
    std::optional<Point> position;
  } steps[] = {{50, 50, true, {}},          {60, 50, false, {}},  {100, 100, true, {{0, 0}}},
               {100, 100, false, {{0, 0}}}, {500, 150, true, {}}, {200, 200, true, {{0.25, 0.5}}}};
  for (const auto& step : steps) {
    warp_pointer(window_, step.x, step.y);
    EXPECT_EQ(tracker.poll(), step.news) << step.x;
    EXPECT_EQ(tracker.position(), step.position) << step.x;
  }

  window_.set_bounds({0, 100, 400, 200});
  clock.advance(249ms);
  EXPECT_FALSE(tracker.poll());
  clock.advance(1ms);
  EXPECT_TRUE(tracker.poll());
  EXPECT_EQ(tracker.position(), (Point{0.5, 0.5}));
}

}  // namespace
}  // namespace velnor::cursor
