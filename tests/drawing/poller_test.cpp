#include "drawing/poller.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velnor::drawing {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

constexpr Rect kLeft{0, 0, 1000, 800};
constexpr Rect kRight{1000, 0, 1000, 800};

PollInputs drawing_at(Point pointer) {
  return {.posture = Posture::drawing,
          .pointer = pointer,
          .overlays = {{"display:1", kLeft}, {"display:2", kRight}},
          .displays = {{"display:1", kLeft}, {"display:2", kRight}, {"display:3", {2000, 0, 500, 500}}},
          .main_display = "display:1",
          .cursor_grid = true};
}

TEST(PollRound, WhileDrawingThePointerGoesToTheDisplayUnderItInItsOwnPoints) {
  PollMemory memory;
  PollRound round = poll_round(drawing_at({1100, 50}), memory);
  EXPECT_EQ(round.entered, "display:2");
  EXPECT_EQ(round.left, std::nullopt);
  EXPECT_EQ(round.target, "display:2");
  EXPECT_EQ(round.grid, (Point{100, 50}));
  EXPECT_EQ(round.pointer, (Point{100, 50}));
  EXPECT_EQ(round.sleep, milliseconds(33));

  round = poll_round(drawing_at({1200, 60}), memory);
  EXPECT_EQ(round.entered, std::nullopt) << "the same display: pushed once";
  EXPECT_EQ(round.pointer, (Point{200, 60}));

  round = poll_round(drawing_at({10, 20}), memory);
  EXPECT_EQ(round.left, "display:2");
  EXPECT_EQ(round.entered, "display:1");
  EXPECT_EQ(round.pointer, (Point{10, 20}));
}

TEST(PollRound, WhatTheGridAndThePointerAreToldInEachCase) {
  struct Case {
    const char* name;
    Posture posture;
    Point pointer;
    bool cursor_grid;
    std::optional<std::string> target;
    Point grid;
    std::optional<Point> pointed;
  };
  const Case cases[] = {
      {"a display without an overlay", Posture::drawing, {2100, 10}, true, "display:3", {-1, -1}, std::nullopt},
      {"armed without a tool", Posture::armed, {100, 10}, true, "display:1", {-1, -1}, std::nullopt},
      {"the cursor grid off", Posture::drawing, {100, 10}, false, "display:1", {-1, -1}, Point{100, 10}},
      {"typing text", Posture::text_editing, {100, 10}, true, "display:1", {100, 10}, Point{100, 10}},
      {"drawing off", Posture::off_with_ink, {100, 10}, true, std::nullopt, {-1, -1}, std::nullopt},
  };
  for (const Case& c : cases) {
    PollInputs in = drawing_at(c.pointer);
    in.posture = c.posture;
    in.cursor_grid = c.cursor_grid;
    PollMemory memory;
    const PollRound round = poll_round(in, memory);
    EXPECT_EQ(round.target, c.target) << c.name;
    EXPECT_EQ(round.grid, c.grid) << c.name;
    EXPECT_EQ(round.pointer, c.pointed) << c.name;
  }
}

TEST(PollRound, AWindowSourceTakesThePointerWhilePanelsFollowTheDisplayUnderIt) {
  PollInputs in = drawing_at({1150, 120});
  in.viewed = "window:7";
  in.overlays = {{"window:7", {1100, 100, 400, 300}}};
  in.panels = {{"controls", Follow::always}, {"captures", Follow::drawing}, {"still", Follow::off}};
  PollMemory memory;
  PollRound round = poll_round(in, memory);
  EXPECT_EQ(round.target, "window:7");
  EXPECT_EQ(round.pointer, (Point{50, 20}));
  EXPECT_THAT(round.follows, ElementsAre(Pair("controls", "display:2"), Pair("captures", "display:2")));
  round = poll_round(in, memory);
  EXPECT_THAT(round.follows, IsEmpty()) << "already there";
}

TEST(PollRound, IdleItForgetsAndSleepsLongerAndAlwaysFollowingPanelsKeepItAwake) {
  PollInputs in = drawing_at({100, 10});
  PollMemory memory;
  poll_round(in, memory);
  in.posture = Posture::off;
  in.panels = {{"captures", Follow::drawing}};
  PollRound round = poll_round(in, memory);
  EXPECT_EQ(round.sleep, milliseconds(200));
  EXPECT_EQ(memory.previous, std::nullopt);
  EXPECT_THAT(round.follows, IsEmpty());

  in.panels = {{"controls", Follow::always}};
  round = poll_round(in, memory);
  EXPECT_EQ(round.sleep, milliseconds(150));
  EXPECT_THAT(round.follows, ElementsAre(Pair("controls", "display:1")));
  EXPECT_EQ(round.target, std::nullopt);
  in.dragging = true;
  in.pointer = std::nullopt;
  round = poll_round(in, memory);
  EXPECT_EQ(round.sleep, milliseconds(33));
  EXPECT_THAT(round.follows, IsEmpty()) << "the pointer can't be read";
}

}  // namespace
}  // namespace velnor::drawing
