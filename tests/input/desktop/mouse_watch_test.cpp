#include <fmt/format.h>

#include "input/mouse/watch.hpp"
#include "input/support/rig.hpp"

namespace velnor::input {
namespace {

using platform::MouseEvent;
using testing::eventually;
using testing::mouse;

MouseEvent next(MouseWatch::MouseSubscription& subscription) {
  std::optional<MouseWatch::Feed::Receiver::Item> item;
  EXPECT_TRUE(eventually([&] { return (item = subscription.events.try_recv()).has_value(); }));
  return std::get<MouseEvent>(item.value());
}

std::string describe(const MouseEvent& event) {
  const bool wheel = event.kind == platform::MouseEventKind::scroll;
  return fmt::format("{} {} at {},{} by {} [{}]", name_of(event.kind),
                     wheel ? fmt::format("{},{}", event.dx, event.dy) : std::string(name_of(event.button)), event.at.x,
                     event.at.y, name_of(event.by), fmt::join(mods_of(event.flags), " "));
}

bool tap_is_running() {
  return std::ranges::any_of(fs::directory_iterator("/proc/self/task"), [](const fs::path& task) {
    return fsutil::read_file(task / "comm").value_or("").starts_with("velnor-mouse");
  });
}

class MouseTap : public testing::InputRig {
 protected:
  const testing::InputProbe probe;
  MouseWatch watch{*devices};
};

TEST_F(MouseTap, TellsInjectedEventsFromTheOperatorsOwn) {
  auto subscription = watch.subscribe();
  sink->pointer(display(), mouse(0.5, 0.5, 2));
  sink->pointer(display(), mouse(0.5, 0.5, 0));
  sink->zoom(display(), {.cx = 0.5, .cy = 0.5, .delta = 0.05});
  EXPECT_EQ(describe(next(subscription)), "down secondary at 960,540 by client []");
  EXPECT_EQ(describe(next(subscription)), "up secondary at 960,540 by client []");
  EXPECT_EQ(describe(next(subscription)), "scroll 0,-1 at 960,540 by client [ctrl]");

  probe.await(1, {"key-up Control_L"});
  testing::operator_button(2, true);
  testing::operator_button(2, false);
  EXPECT_EQ(describe(next(subscription)), "down middle at 960,540 by operator []");
  EXPECT_EQ(describe(next(subscription)), "up middle at 960,540 by operator []");
}

TEST_F(MouseTap, CountsQuickPressesOfOneButton) {
  auto subscription = watch.subscribe();
  const auto input = testing::must(devices->open_input());
  const auto click = [&](platform::MouseButton button) {
    for (const bool down : {true, false}) testing::must(input->set_button(button, down));
  };
  // A busy machine can pull any one pair of clicks apart.
  EXPECT_TRUE(eventually([&] {
    click(platform::MouseButton::secondary);
    click(platform::MouseButton::primary);
    click(platform::MouseButton::primary);
    std::array<MouseEvent, 6> events;
    for (MouseEvent& event : events) event = next(subscription);
    EXPECT_EQ(events[2].clicks, 1);
    return events[4].clicks == 2;
  }));
}

TEST_F(MouseTap, RunsExactlyWhileSomebodySubscribes) {
  std::optional first = watch.subscribe();
  std::optional second = watch.subscribe();
  first.reset();
  sink->pointer(display(), mouse(0.5, 0.5, 1));
  EXPECT_EQ(next(*second).kind, platform::MouseEventKind::down);
  EXPECT_TRUE(tap_is_running());
  second.reset();
  EXPECT_TRUE(eventually([] { return !tap_is_running(); }));

  auto third = watch.subscribe();
  sink->release_all();
  EXPECT_EQ(next(third).kind, platform::MouseEventKind::up);
}

}  // namespace
}  // namespace velnor::input
