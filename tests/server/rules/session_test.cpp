#include "server/session/ticker.hpp"
#include "server/state_messages.hpp"
#include "support/manual_clock.hpp"
#include "support/testing.hpp"

namespace velnor::server {
namespace {

TEST(Ticker, TicksAtOnceThenOnItsGridAndSkipsWhatItMissed) {
  testing::ManualClock clock;
  int wakes = 0;
  Ticker ticker(clock, 100ms, [&] { ++wakes; });
  EXPECT_FALSE(ticker.take_tick());

  ticker.start();
  EXPECT_TRUE(ticker.take_tick());
  ticker.start();
  EXPECT_FALSE(ticker.take_tick());

  clock.advance(350ms);
  EXPECT_EQ(wakes, 1);
  EXPECT_TRUE(ticker.take_tick());
  EXPECT_FALSE(ticker.take_tick());
  EXPECT_EQ(clock.until_next_timer(), 50ms);

  ticker.stop();
  EXPECT_EQ(clock.pending_timers(), 0u);
}

TEST(InputFocus, FieldCountsWhereItOverlapsTheSourceAndBelongsToIt) {
  using protocol::FocusRect;
  const Rect source{100, 100, 400, 200};
  const Rect inside{200, 150, 100, 50};
  const struct {
    std::string name;
    SourcePlace place;
    hub::FocusInfo field;
    bool on_source;
    std::optional<FocusRect> rect;
  } cases[] = {
      {"inside", {source}, {true, inside, 7}, true, FocusRect{0.25, 0.25, 0.25, 0.25}},
      {"over the edge", {source}, {true, Rect{0, 100, 200, 50}}, true, FocusRect{-0.25, 0, 0.5, 0.25}},
      {"only touching", {source}, {true, Rect{500, 100, 50, 50}}, false, std::nullopt},
      {"another application's", {source, 8}, {true, inside, 7}, false, FocusRect{0.25, 0.25, 0.25, 0.25}},
      {"frame unknown", {source, 7}, {true, std::nullopt, 7}, true, std::nullopt},
      {"source without a size", {Rect{100, 100, 0, 0}}, {true, inside}, false, std::nullopt},
  };
  for (const auto& [name, place, field, on_source, rect] : cases) {
    EXPECT_EQ(focus_on_viewed_source(place, field), on_source) << name;
    EXPECT_EQ(focus_rect_for(place, field), rect) << name;
  }
}

}  // namespace
}  // namespace velnor::server
