#include "captures/canvas.hpp"

#include "capture/support/fake_desktop.hpp"
#include "support/library.hpp"

namespace velnor::captures::canvas {
namespace {

using testing::Library;
using velnor::testing::CapturedLog;

TEST(Canvas, ParsesSheetColours) {
  struct Case {
    std::string_view text;
    std::optional<Rgb> expected;
  };
  for (const Case& c : std::vector<Case>{{"#fa0", Rgb{255, 170, 0}},
                                         {"  #0A0b0C \n", Rgb{10, 11, 12}},
                                         {"#FFF", Rgb{255, 255, 255}},
                                         {"#abcd", std::nullopt},
                                         {"0a0b0c", std::nullopt},
                                         {"#ggg", std::nullopt},
                                         {"#", std::nullopt},
                                         {"", std::nullopt}}) {
    EXPECT_EQ(parse_hex(c.text), c.expected) << c.text;
  }
}

TEST(Canvas, OneUnsavedSheetIsHeldUntilSavedOrAbandoned) {
  const Library library;
  PendingCanvas pending;
  const CapturedLog log;
  const Canvas sheet =
      pending.begin(library.store, {.source = "display:2", .width_points = 1512, .height_points = 982, .scale = 2});
  EXPECT_EQ((std::array{sheet.width, sheet.height}), (std::array<std::uint32_t, 2>{3024, 1964}));
  EXPECT_EQ(sheet.source, "display:2");
  EXPECT_EQ(sheet.background, "#ffffff");
  EXPECT_TRUE(CaptureStore::check_id(sheet.id));

  const capture_edit::EditRecord record = sheet.record();
  EXPECT_EQ(record.frame, (capture_edit::FrameRef{.file = "", .width = 3024, .height = 1964, .scale = 2}));
  EXPECT_EQ(record.background, "#ffffff");
  EXPECT_TRUE(record.is_canvas());

  // Beginning again, even on another display, reopens the same sheet.
  const Canvas again = pending.begin(library.store, {.source = "display:1", .width_points = 800, .height_points = 600});
  EXPECT_EQ(again.id, sheet.id);
  EXPECT_EQ(again.width, 3024u);
  EXPECT_THAT(log.text(),
              ::testing::HasSubstr(fmt::format("canvas {}: reopening a sheet that was never saved", sheet.id)));

  EXPECT_TRUE(pending.set_title(sheet.id, "  Plan  "));
  EXPECT_EQ(pending.get(sheet.id)->title, "Plan");
  EXPECT_FALSE(pending.set_title("other", "x"));
  EXPECT_FALSE(pending.get("other"));

  pending.abandon("other");
  EXPECT_TRUE(pending.get(sheet.id));
  EXPECT_THAT(log.text(), ::testing::Not(::testing::HasSubstr("abandoned")));
  pending.abandon(sheet.id);
  EXPECT_FALSE(pending.get(sheet.id));
  EXPECT_THAT(log.text(), ::testing::HasSubstr(fmt::format("canvas {}: abandoned unsaved", sheet.id)));

  // An unknown scale counts as 1, and no side is less than a pixel.
  const Canvas odd = pending.begin(library.store, {.source = "display:1",
                                                   .width_points = 0.2,
                                                   .height_points = 10.5,
                                                   .scale = std::numeric_limits<double>::quiet_NaN()});
  EXPECT_EQ((std::array{odd.width, odd.height, static_cast<std::uint32_t>(odd.scale)}),
            (std::array<std::uint32_t, 3>{1, 11, 1}));
  EXPECT_NE(odd.id, sheet.id);
}

TEST(Canvas, TakesItsSizeFromTheDisplayUnderThePointer) {
  velnor::testing::FakeDisplays displays;
  velnor::testing::FakeWindows windows;
  displays.all = {{2, {1512, 0, 1920, 1080}, 1920}, {1, {0, 0, 1512, 982}, 3024, true}};
  const capture::Geometry geometry(displays, windows);
  const struct {
    std::optional<Point> pointer;
    DisplaySheet sheet;
  } cases[] = {
      {Point{2000, 10}, {"display:2", 1920, 1080, 1}},
      {Point{100, 900}, {"display:1", 1512, 982, 2}},
      {Point{-50, -50}, {"display:1", 1512, 982, 2}},
      {std::nullopt, {"display:1", 1512, 982, 2}},
  };
  for (const auto& [pointer, sheet] : cases) {
    const DisplaySheet found = testing::must(display_sheet(geometry, pointer));
    EXPECT_EQ(std::tie(found.source, found.width_points, found.height_points, found.scale),
              std::tie(sheet.source, sheet.width_points, sheet.height_points, sheet.scale));
  }
  displays.all.clear();
  EXPECT_EQ(display_sheet(geometry, Point{0, 0}).error().message(), "no rect for display:0");
}

}  // namespace
}  // namespace velnor::captures::canvas
