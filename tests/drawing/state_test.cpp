#include "drawing/state.hpp"

#include "support/testing.hpp"

namespace velnor::drawing {
namespace {

using enum Posture;

struct ToolCase {
  Arming before;
  std::string_view tool;
  bool changed;
  Arming after;
};

TEST(Arming, PickingAToolNeedsAnOpenPaletteAndEndsTextEditing) {
  const ToolCase cases[] = {
      {{off, "none"}, "pen", false, {off, "none"}},
      {{off_with_ink, "none"}, "pen", false, {off_with_ink, "none"}},
      {{armed, "none"}, "pen", true, {drawing, "pen"}},
      {{drawing, "pen"}, "none", true, {armed, "none"}},
      {{drawing, "marker"}, "pen", true, {drawing, "pen"}},
      {{drawing, "pen"}, "pen", false, {drawing, "pen"}},
      {{text_editing, "pen"}, "pen", true, {drawing, "pen"}},
      {{armed, "none"}, "none", false, {armed, "none"}},
  };
  for (const ToolCase& test : cases) {
    Arming arming = test.before;
    EXPECT_EQ(pick_tool(arming, test.tool), test.changed) << test.tool << " from " << int(test.before.posture);
    EXPECT_EQ(arming, test.after) << test.tool << " from " << int(test.before.posture);
  }
}

TEST(Arming, TextEditingAndStandingDownMoveOnlyBetweenTheirOwnPostures) {
  for (const Posture posture : {off, off_with_ink, armed, drawing, text_editing}) {
    Arming on{posture, "pen"};
    set_text_editing(on, true);
    EXPECT_EQ(on.posture, posture == drawing ? text_editing : posture);
    Arming off_again{posture, "pen"};
    set_text_editing(off_again, false);
    EXPECT_EQ(off_again.posture, posture == text_editing ? drawing : posture);

    Arming standing{posture, "pen"};
    EXPECT_EQ(stand_down(standing), posture > armed);
    EXPECT_EQ(standing, (posture > armed ? Arming{armed, "none"} : Arming{posture, "pen"}));
  }
}

TEST(DrawingState, OnlyTheExactNamesOfDrawnPointersAreKeptAndTheyDisarmTheTool) {
  EXPECT_EQ(pointer_kind_of("laser"), PointerKind::laser);
  EXPECT_EQ(pointer_kind_of("arrowhead"), PointerKind::arrowhead);
  EXPECT_EQ(pointer_kind_of("LASER"), PointerKind::os);
  EXPECT_EQ(pointer_kind_of(""), PointerKind::os);

  DrawingState state;
  state.start_session();
  EXPECT_FALSE(state.set_pointer_kind("Laser"));
  EXPECT_EQ(state.posture(), drawing);
  EXPECT_TRUE(state.set_pointer_kind("laser"));
  EXPECT_EQ(state.arming(), (Arming{armed, "none"}));
  EXPECT_FALSE(state.set_pointer_kind("laser"));
  EXPECT_TRUE(state.set_pointer_kind("os"));
  EXPECT_EQ(state.posture(), armed);

  DrawingState idle;
  EXPECT_TRUE(idle.set_pointer_kind("arrowhead"));
  EXPECT_EQ(idle.posture(), off);
  idle.dismiss_palette();
  EXPECT_EQ(idle.pointer_kind(), PointerKind::os);
}

TEST(DrawingState, EndingASessionLeavesOffWithInkOnlyWhenInkRemains) {
  DrawingState state;
  state.start_session();
  EXPECT_EQ(state.arming(), (Arming{drawing, "pen"}));
  state.end_session(true);
  EXPECT_EQ(state.arming(), (Arming{off_with_ink, "none"}));
  state.start_session();
  state.end_session(false);
  EXPECT_EQ(state.posture(), off);
}

TEST(DrawingState, ReportsHaveDefaultsUntilAPageSaysOtherwise) {
  DrawingState state;
  EXPECT_EQ(state.next_counter("display:1"), 1u);
  EXPECT_TRUE(state.draw_is_empty("display:1"));
  EXPECT_FALSE(state.draw_can_undo("display:1"));
  EXPECT_EQ(state.draw_orphans("display:1"), Orphans{});

  EXPECT_TRUE(state.set_next_counter("display:1", 4));
  EXPECT_FALSE(state.set_next_counter("display:1", 4));
  EXPECT_EQ(state.next_counter("display:1"), 4u);
  EXPECT_TRUE(state.set_draw_availability("display:1", true, false, false));
  EXPECT_FALSE(state.set_draw_availability("display:1", true, false, false));
  EXPECT_TRUE(state.set_draw_orphans("display:1", {2, true, 1}));
  EXPECT_FALSE(state.set_draw_orphans("display:1", {2, true, 1}));

  EXPECT_FALSE(state.set_selection_style("display:1", std::nullopt));
  EXPECT_TRUE(state.set_selection_style("display:1", testing::parse_json(R"({"color":"#f00","width":3})")));
  EXPECT_FALSE(state.set_selection_style("display:1", testing::parse_json(R"({"width":3,"color":"#f00"})")));
  EXPECT_TRUE(state.set_selection_style("display:1", testing::parse_json(R"({"width":3.5,"color":"#f00"})")));

  EXPECT_TRUE(state.set_overlay_content("display:2", true));
  EXPECT_TRUE(state.set_overlay_content("display:1", true));
  EXPECT_THAT(state.sources_showing_ink(), ::testing::ElementsAre("display:1", "display:2"));
  state.remove_overlay("display:1");
  EXPECT_EQ(state.next_counter("display:1"), 1u);
  state.clear_all_content();
  EXPECT_THAT(state.sources_showing_ink(), ::testing::IsEmpty());
}

TEST(DrawingState, ExcludedWindowsAreTheOverlayThenThePointerAsFarAsKnown) {
  DrawingState state;
  EXPECT_THAT(state.excluded_window_ids_for("display:1"), ::testing::IsEmpty());
  state.set_pointer_window_id("display:1", 7);
  EXPECT_THAT(state.excluded_window_ids_for("display:1"), ::testing::ElementsAre(7u));
  state.set_overlay_window_id("display:1", 5);
  EXPECT_THAT(state.excluded_window_ids_for("display:1"), ::testing::ElementsAre(5u, 7u));
  EXPECT_EQ(state.pointer_window_id_for("display:1"), 7u);
}

}  // namespace
}  // namespace velnor::drawing
