#include "drawing/window_track/rules.hpp"
#include "support/testing.hpp"

namespace velnor::drawing::window_track {
namespace {

constexpr Rect kPlace{100, 100, 400, 300};
const std::vector<Rect> kHalf{{0, 0, 200, 300}};

TEST(WindowTrackRules, MoveCountsFromHalfAPointOnAnyEdge) {
  struct Case {
    Rect now;
    bool moved;
  };
  for (const auto& [now, moved] : std::vector<Case>{{{100.49, 100, 400, 300}, false},
                                                    {{100.5, 100, 400, 300}, true},
                                                    {{100, 99.5, 400, 300}, true},
                                                    {{100, 100, 400.4, 299.6}, false},
                                                    {{100, 100, 400, 300.5}, true}}) {
    EXPECT_EQ(moved_enough(kPlace, now), moved) << now.x << "," << now.y << " " << now.width << "x" << now.height;
  }
}

TEST(WindowTrackRules, EachPassTellsOnlyWhatChanged) {
  struct Step {
    const char* what;
    std::optional<Sighting> sighting;
    Telling telling;
    bool moved;
  };
  const Rect moved_place{200, 100, 400, 300};
  const std::vector<Step> steps{
      {"first sight: shown, placed, clip sent even when none",
       Sighting{kPlace, std::nullopt},
       {.visible = true, .rect = kPlace, .clip = Clip{}},
       true},
      {"still", Sighting{kPlace, std::nullopt}, {}, true},
      {"a smaller move than half a point", Sighting{{100.2, 100, 400, 300}, std::nullopt}, {}, true},
      {"covered by half", Sighting{kPlace, kHalf}, {.clip = kHalf}, true},
      {"moved", Sighting{moved_place, kHalf}, {.rect = moved_place}, true},
      {"minimised", std::nullopt, {.visible = false}, true},
      {"still minimised", std::nullopt, {}, true},
      {"restored, uncovered: the page's clip is sent anew",
       Sighting{moved_place, std::nullopt},
       {.visible = true, .rect = moved_place, .clip = Clip{}},
       true},
  };
  Told told;
  for (const Step& step : steps) {
    EXPECT_EQ(next_pass(told, step.sighting), step.telling) << step.what;
    EXPECT_EQ(told.moved, step.moved) << step.what;
  }
}

TEST(WindowTrackRules, ClipIsRelativeToTheWindow) {
  EXPECT_EQ(relative_to(std::nullopt, {5, 5}), std::nullopt);
  EXPECT_EQ(relative_to(std::vector<Rect>{{110, 120, 30, 40}, {100, 100, 10, 10}}, {100, 100}),
            (std::vector<Rect>{{10, 20, 30, 40}, {0, 0, 10, 10}}));
  EXPECT_EQ(relative_to(std::vector<Rect>{}, {100, 100}), std::vector<Rect>{}) << "all of it covered";
}

}  // namespace
}  // namespace velnor::drawing::window_track
