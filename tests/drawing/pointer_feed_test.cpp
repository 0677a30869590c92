#include "drawing/pointer_feed.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velnor::drawing {
namespace {

constexpr Rect kLeft{0, 0, 1000, 800};
constexpr Rect kRight{1000, 0, 1000, 800};

std::string placed(const MouseSample& sample) {
  std::string text;
  for (const auto& [source, payload] : place_sample(sample, {{"display:1", kLeft}, {"display:2", kRight}}))
    text += source + " " + json::write(payload) + "\n";
  return text;
}

TEST(PointerFeed, ASampleGoesToTheWindowItIsOverInItsOwnPointsAndNullToTheOthers) {
  EXPECT_EQ(placed({.at = {1250, 40}}),
            "display:1 null\n"
            R"(display:2 {"kind":"move","x":250.0,"y":40.0,"mods":[]})"
            "\n");
  EXPECT_EQ(placed({.at = {2000, 40}}), "display:1 null\ndisplay:2 null\n") << "the right edge is outside";
}

TEST(PointerFeed, MouseEventsCarryWhatTheirKindHas) {
  const auto text_of = [](const platform::MouseEvent& event) {
    const auto sample = sample_of(event);
    if (!sample) return std::string("nothing");
    return json::write(place_sample(*sample, {{"display:1", kLeft}}).front().second);
  };
  const platform::ModifierFlags command_shift{.command = true, .shift = true};
  EXPECT_EQ(text_of({.kind = platform::MouseEventKind::down,
                     .at = {5, 6},
                     .button = protocol::Button::primary,
                     .flags = command_shift}),
            R"({"kind":"down","x":5.0,"y":6.0,"button":"primary","mods":["cmd","shift"]})");
  EXPECT_EQ(
      text_of({.kind = platform::MouseEventKind::down, .at = {5, 6}, .button = protocol::Button::primary, .clicks = 2}),
      R"({"kind":"down","x":5.0,"y":6.0,"button":"primary","clicks":2,"mods":[]})");
  EXPECT_EQ(text_of({.kind = platform::MouseEventKind::up, .at = {5, 6}, .button = protocol::Button::secondary}),
            R"({"kind":"up","x":5.0,"y":6.0,"button":"secondary","mods":[]})");
  EXPECT_EQ(text_of({.kind = platform::MouseEventKind::scroll, .at = {5, 6}, .dy = -3}),
            R"({"kind":"scroll","x":5.0,"y":6.0,"dx":0.0,"dy":-3.0,"mods":[]})");
  EXPECT_EQ(text_of({.kind = platform::MouseEventKind::scroll, .at = {5, 6}}), "nothing");
}

}  // namespace
}  // namespace velnor::drawing
