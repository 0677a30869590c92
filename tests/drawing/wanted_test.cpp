#include "drawing/wanted.hpp"

#include "support/testing.hpp"

namespace velnor::drawing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using enum Posture;

std::vector<std::string> keys(const WantedOverlays& wanted) {
  std::vector<std::string> ids;
  for (const auto& entry : wanted) ids.push_back(entry.first);
  return ids;
}

/// Display 3 and window 9 are gone.
std::optional<Rect> rect_of(std::string_view source) {
  if (source == "display:3" || source == "window:9") return std::nullopt;
  return Rect{0, 0, 100, 100};
}

TEST(WantedOverlays, FollowTheViewedSourceThePostureThePointerAndTheInk) {
  const std::vector<std::string> displays{"display:2", "display:1", "display:3"};
  struct Case {
    WantedInputs in;
    std::vector<std::string> wanted;
    std::optional<std::string> followed;
  };
  const Case cases[] = {
      {{}, {}, {}},
      {{.viewed = "display:1"}, {"display:1"}, {}},
      {{.posture = armed, .displays = displays}, {"display:1", "display:2"}, {}},
      {{.posture = off_with_ink, .displays = displays}, {}, {}},
      {{.pointer = PointerKind::laser, .displays = displays}, {"display:1", "display:2"}, {}},
      {{.viewed = "display:2", .ink = {"display:1", "display:3", "window:4"}}, {"display:1", "display:2"}, {}},
      {{.posture = drawing, .viewed = "window:4", .displays = displays, .ink = {"display:1"}},
       {"window:4"},
       "window:4"},
      {{.viewed = "window:9", .ink = {"display:1"}}, {}, "window:9"},
  };
  for (const Case& test : cases) {
    const WantedSet wanted = wanted_overlays(test.in, rect_of);
    EXPECT_EQ(keys(wanted.overlays), test.wanted) << test.in.viewed.value_or("-") << int(test.in.posture);
    EXPECT_EQ(wanted.followed, test.followed);
  }
}

TEST(WantedOverlays, AReconcileKeepsEachKindOfWindowOnlyWhileItIsWanted) {
  const WantedOverlays wanted{{"display:1", Rect{}}};
  struct Case {
    std::string_view label;
    Posture posture;
    PointerKind pointer;
    bool kept;
  };
  const Case cases[] = {
      {"overlay:display:1", off, PointerKind::os, true},
      {"overlay:display:2", drawing, PointerKind::laser, false},
      {"overlay-grid:display:1", drawing, PointerKind::os, true},
      {"overlay-grid:display:1", text_editing, PointerKind::os, true},
      {"overlay-grid:display:1", armed, PointerKind::os, false},
      {"overlay-grid:display:2", drawing, PointerKind::os, false},
      {"overlay-pointer:display:1", off, PointerKind::arrowhead, true},
      {"overlay-pointer:display:1", drawing, PointerKind::os, false},
      {"record-outline:display:2", off, PointerKind::os, true},
      {"main", off, PointerKind::os, true},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(keeps_window(parse_label(test.label), wanted, test.posture, test.pointer), test.kept) << test.label;
  }
}

TEST(Lowered, OnlyTheFirstReasonAndTheLastOneGoneFlipTheLevel) {
  struct Case {
    std::uint8_t before;
    std::uint8_t bit;
    bool on;
    std::uint8_t after;
    bool flipped;
  };
  const Case cases[] = {
      {0, lowered::operator_asked, true, 1, true},   {2, lowered::operator_asked, true, 3, false},
      {3, lowered::capture_window, false, 1, false}, {1, lowered::operator_asked, false, 0, true},
      {0, lowered::capture_window, false, 0, false}, {1, lowered::operator_asked, true, 1, false},
  };
  for (const Case& test : cases) {
    const LoweredChange change = change_lowered(test.before, test.bit, test.on);
    EXPECT_EQ(change.mask, test.after);
    EXPECT_EQ(change.flipped, test.flipped) << int(test.before) << " " << int(test.bit) << " " << test.on;
  }
}

TEST(Labels, TheSourceIsWhatFollowsTheKindByteForByte) {
  EXPECT_EQ(parse_label("overlay:window:12").source, "window:12");
  EXPECT_EQ(parse_label("overlay:window:12").role, WindowRole::overlay);
  EXPECT_EQ(parse_label("overlay-grid:display:+1").source, "display:+1");
  EXPECT_EQ(parse_label("overlay-pointer:").role, WindowRole::pointer);
  EXPECT_EQ(parse_label("overlays").role, WindowRole::other);
}

}  // namespace
}  // namespace velnor::drawing
