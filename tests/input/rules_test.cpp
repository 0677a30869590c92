#include <cmath>

#include "input/foreground.hpp"
#include "input/inject/keys.hpp"
#include "input/inject/scroll.hpp"
#include "input/mouse/event_log.hpp"
#include "support/testing.hpp"

namespace velnor::input {
namespace {

using platform::MouseEvent;
using platform::NamedKey;
using enum platform::MouseEventKind;
using ::testing::ElementsAre;

TEST(KeyNames, AreExactOrASingleCharacter) {
  const std::pair<std::string_view, std::optional<platform::Key>> cases[] = {{"Del", NamedKey::forward_delete},
                                                                             {" ", NamedKey::space},
                                                                             {"F12", NamedKey::f12},
                                                                             {"é", U'é'},
                                                                             {"😀", U'😀'},
                                                                             {"f1", {}},
                                                                             {"F13", {}},
                                                                             {"ab", {}},
                                                                             {"", {}}};
  for (const auto& [name, key] : cases) EXPECT_EQ(parse_key(name), key) << name;
}

TEST(Steps, FractionsCarryOverAndAWildAmountLeavesNoTrace) {
  constexpr int kMax = StepCounter::kMaxSteps;
  const std::pair<double, int> amounts[] = {{0.6, 0}, {0.6, 1},           {-1.3, -1}, {-0.95, -1}, {1e12 + 0.9, kMax},
                                            {0.6, 0}, {-INFINITY, -kMax}, {0.6, 0},   {NAN, 0},    {0.6, 0},
                                            {0.6, 1}};
  StepCounter counter;
  for (const auto& [amount, steps] : amounts) EXPECT_EQ(counter.take(amount), steps) << amount;
}

TEST(Placement, AWindowKeepsItsPlaceAsFarAsItFitsTheOtherDisplay) {
  constexpr Rect kFrom{0, 0, 1920, 1080};
  constexpr Rect kTarget{1920, 0, 1440, 900};
  const std::tuple<Rect, std::optional<Rect>, std::optional<Point>> cases[] = {
      {{100, 50, 800, 600}, kFrom, Point{2020, 50}},          {{1500, 400, 800, 600}, kFrom, Point{2560, 300}},
      {{-20, 0, 800, 600}, kFrom, Point{1920, 38}},           {{100, 10, 1500, 863}, kFrom, Point{2020, 10}},
      {{-5000, 0, 800, 600}, std::nullopt, Point{2240, 150}}, {{1600, 0, 800, 600}, kFrom, std::nullopt}};
  for (const auto& [window, from, origin] : cases)
    EXPECT_EQ(place_on_display(window, from, kTarget), origin) << window.x;
}

std::vector<std::string> track_of(std::initializer_list<std::pair<double, MouseEvent>> events) {
  EventLog log({100, 100, 400, 200}, 800, 400);
  for (const auto& [seconds, event] : events) log.push(event, seconds);
  std::vector<std::string> records;
  for (const MouseRecord& record : std::move(log).finish()) records.push_back(json::write(record));
  return records;
}

TEST(MouseEventLog, RecordsClicksInsideTheAreaInCapturePixels) {
  EXPECT_THAT(
      track_of(
          {{1, {down, {100, 100.25}}},
           {2, {.kind = down, .at = {499, 200}, .clicks = 2, .flags = {.command = true, .caps_lock = true}}},
           {3, {up, {500, 200}}},
           {4, {.kind = up, .at = {200, 200}, .button = protocol::Button::middle, .by = protocol::Actor::client}}}),
      ElementsAre(
          R"({"at_secs":1.0,"button":"primary","by":"operator","kind":"down","x":0,"y":1})",
          R"({"at_secs":2.0,"button":"primary","by":"operator","clicks":2,"kind":"down","mods":["cmd","caps"],"x":798,"y":200})",
          R"({"at_secs":4.0,"button":"middle","by":"client","kind":"up","x":200,"y":200})"));
}

TEST(MouseEventLog, FoldsTheWheelUntilItPausesTurnsOrChangesHands) {
  const auto wheel = [](double dx, double dy, double x = 100, protocol::Actor by = {}) {
    return MouseEvent{.kind = scroll, .at = {x, 100}, .dx = dx, .dy = dy, .by = by};
  };
  EXPECT_THAT(track_of({{1, wheel(0, 1)}, {1.1, wheel(-1, 0)}, {1.15, {down, {0, 0}}}, {1.2, wheel(0, 1.6, 105)}}),
              ElementsAre(R"({"at_secs":1.0,"by":"operator","dx":-1,"dy":3,"kind":"scroll","ticks":3,"x":10,"y":0})"));

  const std::pair<double, MouseEvent> breaks[] = {{1.16, wheel(1, 1)},
                                                  {1, wheel(1, -1)},
                                                  {1, wheel(-1, 1)},
                                                  {1, wheel(1, 1, 100, protocol::Actor::client)},
                                                  {1, {down, {100, 100}}}};
  for (const auto& next : breaks) {
    EXPECT_THAT(track_of({{1, wheel(1, 1)}, next}), ElementsAre(::testing::HasSubstr(R"("ticks":1,)"), ::testing::_));
  }
}

TEST(MouseEventLog, StopsAtItsCapWithOneWarning) {
  const testing::CapturedLog logged;
  EventLog log({0, 0, 10, 10}, 10, 10);
  for (std::size_t i = 0; i < EventLog::kMaxRecords + 2; ++i) log.push({}, 0);
  EXPECT_EQ(std::move(log).finish().size(), EventLog::kMaxRecords);
  EXPECT_EQ(std::ranges::count(logged.text(), '\n'), 1);
}

}  // namespace
}  // namespace velnor::input
