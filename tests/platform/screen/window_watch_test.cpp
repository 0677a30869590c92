#include <algorithm>

#include "platform/linux/screen_services.hpp"
#include "platform/support/test_window.hpp"
#include "support/testing.hpp"

namespace velnor::platform {
namespace {

using testing::eventually;
using testing::must;
using testing::TestWindow;

TEST(WindowWatch, TellsOfMovesMappingAndTheEndOfTheWindowAndItsFrame) {
  std::optional<TestWindow> window(TestWindow::Options{.bounds = {100, 100, 300, 200}});
  Guarded<std::vector<WindowChange>> changes;
  const auto saw = [&](WindowChange change) { return std::ranges::count(*changes.lock(), change) > 0; };
  const auto watch = must(open_window_watch());
  const Subscription watching =
      must(watch->watch(window->number(), [&](WindowChange change) { changes.lock()->push_back(change); }));

  must(open_windows())->move(window->number(), {300, 300});
  EXPECT_TRUE(eventually([&] { return saw(WindowChange::moved); })) << "a move of the frame";
  window->minimise();
  EXPECT_TRUE(eventually([&] { return saw(WindowChange::hidden) && saw(WindowChange::state); }));
  window.reset();
  EXPECT_TRUE(eventually([&] { return saw(WindowChange::destroyed); }));
  EXPECT_EQ(changes.lock()->back(), WindowChange::destroyed) << "nothing after the end";
}

TEST(WindowWatch, WindowThatIsGoneCannotBeWatched) {
  EXPECT_EQ(testing::error_of(must(open_window_watch())->watch(0x1fffff0, [](WindowChange) {})),
            "there is no window 33554416");
}

}  // namespace
}  // namespace velnor::platform
