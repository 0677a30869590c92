#include "input/support/rig.hpp"
#include "input/wheel.hpp"

namespace velnor::input {
namespace {

using ::testing::ElementsAre;
using testing::eventually;
using testing::held_input;
using testing::mouse;
using testing::pen;

class DisplayInput : public testing::InputRig {
 protected:
  const testing::InputProbe probe;
  const std::string screen = display();
};

TEST_F(DisplayInput, ButtonsChangeInOrderAtTheExactPixel) {
  sink->pointer(screen, mouse(100.5 / 1920, 200.4 / 1080, 1));
  sink->pointer(screen, mouse(0.5, 0.5, 0b1110));
  sink->pointer(screen, mouse(-0.2, 1.5, 0));
  EXPECT_THAT(probe.await_buttons(6), ElementsAre("down 1 at 101,200", "up 1 at 960,540", "down 3 at 960,540",
                                                  "down 2 at 960,540", "up 3 at 0,1079", "up 2 at 0,1079"));
}

TEST_F(DisplayInput, WithoutATabletThePenIsAMouseAndSaysSoOnce) {
  const testing::CapturedLog log;
  sink->pointer(screen, pen(0.25, 0.25, 1, 0.7));
  sink->pointer(screen, pen(0.5, 0.25, 0, 0));
  EXPECT_THAT(probe.await_buttons(2), ElementsAre("down 1 at 480,270", "up 1 at 960,270"));
  const std::string warning = "pen-pressure injection unavailable; using plain mouse";
  EXPECT_THAT(log.text(), ::testing::HasSubstr(warning));
  EXPECT_EQ(log.text().find(warning), log.text().rfind(warning));
}

TEST_F(DisplayInput, ADragEndsWithItsSessionOrItsSourceButNotWithAnotherSession) {
  sink->pointer(screen, mouse(0.25, 0.25, 1));
  probe.await_buttons(1);
  {
    InputSink other(*devices, desktop);
    other.pointer(screen, mouse(0.5, 0.25, 0));
    other.release_all();
  }
  EXPECT_NE(held_input(), 0u);
  restart();
  EXPECT_THAT(probe.await_buttons(2), ElementsAre("down 1 at 480,270", "up 1 at 960,270"));

  sink->pointer(screen, mouse(0.5, 0.5, 2));
  sink->pointer("display:99999", mouse(0, 0, 0));
  EXPECT_EQ(probe.await_buttons(4).back(), "up 3 at 960,540");
}

TEST_F(DisplayInput, PositiveScrollLeadsDownAndRightAndPositiveZoomLeadsIn) {
  sink->scroll(screen, {.cx = 0.1, .cy = 0.1, .dx = 0, .dy = 0.02});
  sink->scroll(screen, {.cx = 2, .cy = 0.5, .dx = 0.04, .dy = 0.02});
  sink->scroll(screen, {.cx = 0, .cy = 0, .dx = -0.05, .dy = -0.05});
  sink->zoom(screen, {.cx = 0.1, .cy = 0.1, .delta = 0.04});
  sink->zoom(screen, {.cx = 0.5, .cy = 0.5, .delta = 0.04});
  EXPECT_THAT(probe.await_buttons(10),
              ElementsAre("down 5 at 1919,540", "up 5 at 1919,540", "down 7 at 1919,540", "up 7 at 1919,540",  //
                          "down 4 at 0,0", "up 4 at 0,0", "down 6 at 0,0", "up 6 at 0,0",                      //
                          "down ctrl+4 at 960,540", "up ctrl+4 at 960,540"));
  EXPECT_TRUE(eventually([] { return held_input() == 0; }));
}

TEST_F(DisplayInput, TheHostsOwnWheelTurnsWhereItIsTold) {
  auto wheel = Wheel::open(*devices).value();
  EXPECT_TRUE(wheel.scroll_at(5, 5, 0));
  EXPECT_TRUE(wheel.scroll_at(30, 40, 1));
  wheel.move_pointer(7, 8);
  EXPECT_THAT(probe.await_buttons(2), ElementsAre("down 5 at 30,40", "up 5 at 30,40"));
  EXPECT_TRUE(eventually([&] { return probe.events().back().at == Point{7, 8}; }));
}

TEST_F(DisplayInput, DiscardingCutsALongTextShortAndDropsWhatWaitsBehindIt) {
  std::string endless;
  for (int i = 0; i < 1'000'000; ++i) endless += "é";
  sink->text(endless, screen);
  sink->key({.key = "Tab"}, screen);
  probe.await(1, {"key eacute"});
  sink->discard_pending();
  sink->key({.key = "End"}, screen);
  EXPECT_THAT(probe.await(1, {"key End", "key Tab"}), ElementsAre("key End"));
}

}  // namespace
}  // namespace velnor::input
