#include "drawing/cursor_hide.hpp"

#include "support/testing.hpp"

namespace velnor::drawing {
namespace {

/// Counts what the rule asks of the server.
class CountingHiding final : public platform::PointerHiding {
 public:
  explicit CountingHiding(bool background = true) : background_(background) {}
  bool holds_in_background() override { return background_; }
  bool hide() override { return ++hides, true; }
  bool show() override { return ++shows, true; }

  std::atomic<int> hides = 0;
  std::atomic<int> shows = 0;

 private:
  bool background_;
};

TEST(CursorHide, HidesOnceKeepsItHiddenAndBalancesEveryHideWhenShown) {
  CountingHiding hiding;
  CursorHide hide(hiding);
  EXPECT_FALSE(hide.set_hidden(false));
  EXPECT_EQ(hiding.shows, 0);

  EXPECT_TRUE(hide.set_hidden(true));
  EXPECT_TRUE(hide.set_hidden(true));
  EXPECT_TRUE(hide.holding());
  ASSERT_TRUE(testing::eventually([&] { return hiding.hides >= 4; }));  // The keeper hides again.

  EXPECT_FALSE(hide.set_hidden(false));
  EXPECT_FALSE(hide.holding());
  ASSERT_TRUE(testing::eventually([&] { return hide.hide_count() == 0; }));
  EXPECT_EQ(hiding.shows.load(), hiding.hides.load());

  // And again, after the keeper went to sleep.
  EXPECT_TRUE(hide.set_hidden(true));
  hide.nudge();
  ASSERT_TRUE(testing::eventually([&] { return hiding.hides > hiding.shows + 3; }));
}

TEST(CursorHide, GivesThePointerBackWhenItGoes) {
  CountingHiding hiding;
  {
    CursorHide hide(hiding);
    hide.set_hidden(true);
  }
  EXPECT_EQ(hiding.shows.load(), hiding.hides.load());
}

TEST(CursorHide, WithoutAHideThatHoldsOverOtherWindowsThePointerStays) {
  CountingHiding hiding(false);
  CursorHide hide(hiding);
  EXPECT_FALSE(hide.set_hidden(true));
  EXPECT_FALSE(hide.set_hidden(true));
  EXPECT_EQ(hiding.hides, 0);
}

}  // namespace
}  // namespace velnor::drawing
