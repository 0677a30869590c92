#include <unistd.h>

#include <atomic>

#include "platform/linux/screen_services.hpp"
#include "platform/support/test_window.hpp"
#include "support/testing.hpp"

namespace velnor::platform {
namespace {

using ::testing::ElementsAre;
using testing::eventually;
using testing::must;
using testing::TestWindow;

class WindowsTest : public ::testing::Test {
 protected:
  std::vector<WindowNumber> front_to_back() {
    std::vector<WindowNumber> numbers;
    for (const WindowInfo& window : windows_->list()) numbers.push_back(window.number);
    return numbers;
  }

  WindowInfo info(const TestWindow& window) { return windows_->find(window.number()).value(); }

  std::unique_ptr<Windows> windows_ = must(open_windows());
};

TEST_F(WindowsTest, DescribesAWindowAsItsOwnerDid) {
  TestWindow window({.title = "Caf\xc3\xa9 \xff", .bounds = {200, 150, 301, 203}, .app = "Edit\xe9ur", .pid = 4242});

  const WindowInfo plain = info(window);
  EXPECT_EQ(plain.title, "Café \uFFFD");
  EXPECT_EQ(plain.app, "Editéur");
  EXPECT_EQ(plain.pid, 4242);
  EXPECT_EQ(plain.bounds, (Rect{200, 150, 301, 203}));
  EXPECT_LT(plain.frame.y, 150);
  EXPECT_TRUE(plain.on_screen);
  EXPECT_EQ(plain.layer, WindowLayer::normal);

  window.set_numbers("_GTK_FRAME_EXTENTS", {10, 20, 5, 15});
  window.set_numbers("_NET_WM_WINDOW_OPACITY", {0x40000000});
  EXPECT_EQ(info(window).bounds, (Rect{210, 155, 271, 183}));
  EXPECT_NEAR(info(window).alpha, 0.25, 0.001);
}

TEST_F(WindowsTest, BlankNamesAreAbsentAndAnUnnamedOwnerIsStillKnown) {
  const TestWindow window({.title = " \t", .app = "", .pid = std::nullopt});
  EXPECT_EQ(info(window).title, std::nullopt);
  EXPECT_EQ(info(window).app, std::nullopt);
  EXPECT_EQ(info(window).pid, getpid());
}

TEST_F(WindowsTest, ListsFrontToBackWithPopupsFirst) {
  const TestWindow back({});
  const TestWindow menu({.popup = true});
  const TestWindow front({});
  EXPECT_THAT(front_to_back(), ElementsAre(menu.number(), front.number(), back.number()));
  EXPECT_EQ(info(menu).layer, WindowLayer::popup);

  ASSERT_TRUE(windows_->activate(back.number()));
  EXPECT_TRUE(eventually([&] { return windows_->active() == back.number() && front_to_back()[1] == back.number(); }));
}

TEST_F(WindowsTest, MinimisedWindowIsStillKnownAndCanBeRestoredAndMoved) {
  TestWindow window({});
  window.minimise();
  ASSERT_TRUE(eventually([&] { return !info(window).on_screen; }));
  EXPECT_THAT(front_to_back(), ElementsAre(window.number()));

  windows_->restore(window.number());
  windows_->move(window.number(), {700, 400});
  EXPECT_TRUE(eventually([&] {
    const WindowInfo now = info(window);
    return now.on_screen && now.frame.x == 700 && now.frame.y == 400;
  }));
}

TEST_F(WindowsTest, ReportsWindowsThatOpenAndClose) {
  std::atomic<int> reports = 0;
  const Subscription watching =
      must(windows_->watch([&](AppChange change) { reports += change == AppChange::launched_or_quit; }));
  std::optional<TestWindow> window(TestWindow::Options{});
  ASSERT_TRUE(eventually([&] { return reports == 1; }));

  const WindowNumber number = window->number();
  window.reset();
  EXPECT_TRUE(eventually([&] { return reports == 2; }));
  EXPECT_FALSE(windows_->find(number));
}

}  // namespace
}  // namespace velnor::platform
