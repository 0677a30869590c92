// Runs in a virtual machine, so that a stroke takes its real way: uinput, the kernel, udev, libinput, X, a window.

#include "base/process.hpp"
#include "capture/source_id.hpp"
#include "input/mouse/watch.hpp"
#include "input/support/rig.hpp"

namespace velnor::input {
namespace {

using ::testing::ElementsAre;
using testing::eventually;
using testing::InputProbe;
using testing::mouse;
using testing::must;
using testing::pen;

class RealPen : public testing::InputRig {
 protected:
  /// The first tablet has the guest load its drivers, which can take longer than a session waits.
  static void SetUpTestSuite() {
    const auto system = platform::open_input_devices();
    ASSERT_TRUE(eventually([&] { return system->open_pen().has_value(); }, 200s));
  }

  const InputProbe probe;
  const std::string screen = display();  // 1024 × 768.
};

TEST_F(RealPen, AStrokeArrivesWithItsPressureAndTilt) {
  MouseWatch watch(*devices);
  auto tap = watch.subscribe();
  sink->pointer(screen, pen(0.25, 0.5, 1, 0.3, {45, -20}));
  for (int i = 1; i <= 10; ++i) sink->pointer(screen, pen(0.25 + i * 0.02, 0.5, 1, 0.3 + i * 0.1, {45.0 - i, -20}));
  sink->pointer(screen, pen(0.45, 0.5, 0, 0, {35, -20}));

  EXPECT_THAT(probe.await(2, {"down", "up"}), ElementsAre("down 1", "up 1"));
  std::vector<double> pressures;
  std::vector<Point> tilts;
  for (const auto& event : probe.events()) {
    if (!(event.pressure > 0.1)) continue;
    pressures.push_back(*event.pressure);
    tilts.push_back(event.tilt);
  }
  // libinput takes one per cent off the pressure, and averages the tilt over a few samples.
  EXPECT_THAT(pressures,
              ::testing::Pointwise(::testing::DoubleNear(0.011), {0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1., 1., 1., 1.}));
  ASSERT_FALSE(tilts.empty());
  EXPECT_NEAR(tilts.front().x, 45, 0.1);
  EXPECT_NEAR(tilts.front().y, -20, 0.1);
  EXPECT_NEAR(tilts.back().x, 35, 2);

  std::optional<MouseWatch::Feed::Receiver::Item> seen;
  ASSERT_TRUE(eventually([&] { return (seen = tap.events.try_recv()).has_value(); }));
  EXPECT_EQ(std::get<platform::MouseEvent>(*seen).by, protocol::Actor::client);
}

TEST_F(RealPen, EvenTheFirstLightTapLandsOnItsPixelOfItsDisplayAsTheDesktopGrows) {
  const auto tap = [&](const std::string& source, double x, double y) {
    sink->pointer(source, pen(x, y, 1, 0.01));
    sink->pointer(source, pen(x, y, 0, 0));
  };
  tap(screen, 0.75, 0.25);
  EXPECT_THAT(probe.await_buttons(2), ElementsAre("down 1 at 768,192", "up 1 at 768,192"));

  const auto monitors = must(platform::open_virtual_displays(testing::kPatience));
  const auto second = must(monitors->create({.name = "Second", .modes = {{1200, 1600}}}));
  tap(capture::display_source(second), 0.5, 0.75);
  EXPECT_EQ(probe.await_buttons(4).at(2), "down 1 at 1624,1200");
  tap(screen, 1, 1);
  EXPECT_EQ(probe.await_buttons(6).at(4), "down 1 at 1023,767");
}

TEST_F(RealPen, EachButtonComesUpThroughTheDeviceThatPressedIt) {
  sink->pointer(screen, pen(0.25, 0.25, 0b110, 0));
  probe.await_buttons(2);
  sink->release_all();
  EXPECT_THAT(probe.await(4, {"down", "up"}), ::testing::UnorderedElementsAre("down 3", "down 2", "up 3", "up 2"));

  sink->pointer(screen, mouse(0.75, 0.75, 1));
  sink->release_all();
  EXPECT_EQ(probe.await_buttons(6).back(), "up 1 at 768,576");

  sink->pointer(screen, pen(0.5, 0.5, 1, 0.5));
  probe.await_buttons(7);
  restart();
  EXPECT_EQ(probe.await_buttons(8).back(), "up 1 at 512,384");
  EXPECT_EQ(testing::held_input(), 0u);
}

TEST(UdevRule, OffersUinputToWhoeverIsLoggedIn) {
  const auto info = must(process::run({{"udevadm", "info", "--query=property", "/dev/uinput"}}, testing::kPatience));
  EXPECT_THAT(info.out, ::testing::HasSubstr(":uaccess:"));
}

}  // namespace
}  // namespace velnor::input
