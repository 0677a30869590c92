#include "base/process.hpp"
#include "drawing/window_track/tracker.hpp"
#include "platform/linux/screen_services.hpp"
#include "platform/support/test_window.hpp"
#include "support/testing.hpp"

namespace velnor::drawing::window_track {
namespace {

using ::testing::ElementsAre;
using testing::eventually;
using testing::must;
using testing::TestWindow;

/// What the tracker told the overlay, in order, with when.
class RecordingOverlay final : public OverlayPort {
 public:
  struct Call {
    std::string what;
    std::chrono::steady_clock::time_point at;
  };

  void set_visible(const std::string& source, bool visible) override {
    record(fmt::format("{} {}", visible ? "show" : "hide", source));
  }
  void reposition(const std::string& source, const Rect& rect) override {
    record(fmt::format("move {} {},{} {}x{}", source, rect.x, rect.y, rect.width, rect.height));
  }
  void set_clip(const std::string& source, const Clip& clip) override {
    record(fmt::format("clip {} {}", source, clip ? std::to_string(clip->size()) : "none"));
  }

  std::vector<std::string> calls() const {
    std::vector<std::string> texts;
    for (const Call& call : *calls_.lock()) texts.push_back(call.what);
    return texts;
  }
  std::size_t count() const { return calls_.lock()->size(); }
  std::chrono::steady_clock::time_point last_at() const { return calls_.lock()->back().at; }

 private:
  void record(std::string what) { calls_.lock()->push_back({std::move(what), std::chrono::steady_clock::now()}); }

  Guarded<std::vector<Call>> calls_;
};

template <class T>
T must_have(std::optional<T> value) {
  if (!value) throw std::runtime_error("nothing where a value was expected");
  return *value;
}

/// Holds for the whole time, looking again and again.
bool stays(FunctionRef<bool()> condition, Duration time) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) {
    if (!condition()) return false;
    std::this_thread::yield();
  }
  return true;
}

class TrackerTest : public ::testing::Test {
 protected:
  std::size_t moves_announced() {
    while (auto item = moved_.try_recv()) {
      if (const auto* source = std::get_if<std::string>(&*item)) announced_.push_back(*source);
    }
    return announced_.size();
  }

  platform::ScreenSystem system_ = must(platform::open_screen_system());
  capture::Geometry geometry_{*system_.displays, *system_.windows};
  std::unique_ptr<platform::WindowWatch> window_watch_ = must(platform::open_window_watch());
  RecordingOverlay overlay_;
  Broadcast<std::string> window_moved_;
  Broadcast<std::string>::Receiver moved_ = window_moved_.subscribe();
  std::vector<std::string> announced_;
  Tracker tracker_{geometry_, *window_watch_, overlay_, window_moved_};
};

TEST_F(TrackerTest, FollowsAWindowThatMovesIsMinimisedAndEnds) {
  std::optional<TestWindow> window(TestWindow::Options{.bounds = {100, 100, 401, 301}});
  const std::string source = window->source_id();
  tracker_.watch(source);
  ASSERT_TRUE(eventually([&] { return overlay_.count() == 3; })) << ::testing::PrintToString(overlay_.calls());
  EXPECT_THAT(overlay_.calls(),
              ElementsAre("show " + source, "move " + source + " 100,100 400x300", "clip " + source + " none"))
      << "on the grid of the window's capture";
  EXPECT_EQ(tracker_.visible(source), true);
  ASSERT_TRUE(eventually([&] { return moves_announced() == 1; })) << "the first placing counts as a move";

  must(process::run({{"xdotool", "windowmove", "--relative", std::to_string(window->number()), "100", "0"}},
                    testing::kPatience));
  ASSERT_TRUE(eventually([&] { return moves_announced() == 2; }));
  const auto announced_at = std::chrono::steady_clock::now();
  const Rect now = must_have(geometry_.window_info(source)).bounds;
  EXPECT_GE(now.x, 200);
  EXPECT_EQ(overlay_.calls().back(), fmt::format("move {} {},{} 400x300", source, now.x, now.y));
  EXPECT_GE(announced_at - overlay_.last_at(), 150ms) << "only once the window has been still for a tick";
  EXPECT_EQ(announced_.back(), source);
  EXPECT_TRUE(stays([&] { return moves_announced() == 2; }, 300ms)) << "one announcement for one move";

  const std::size_t before = overlay_.count();
  window->minimise();
  ASSERT_TRUE(eventually([&] { return overlay_.count() == before + 1; }));
  EXPECT_EQ(overlay_.calls().back(), "hide " + source);
  EXPECT_TRUE(stays([&] { return overlay_.count() == before + 1 && tracker_.visible(source) == false; }, 3s))
      << "a minimised window's overlay stays hidden";

  system_.windows->restore(window->number());
  ASSERT_TRUE(eventually([&] { return tracker_.visible(source) == true; }));

  window.reset();
  EXPECT_TRUE(eventually([&] { return overlay_.calls().back() == "hide " + source; }));
  EXPECT_TRUE(eventually([&] { return !tracker_.visible(source); })) << "tracking ends with the window";
}

TEST_F(TrackerTest, ClipFollowsWhatCoversTheWindowAndGoesWithAnotherWatch) {
  const TestWindow window({.bounds = {100, 100, 400, 300}});
  const std::string source = window.source_id();
  tracker_.watch(source);
  ASSERT_TRUE(eventually([&] { return tracker_.visible(source) == true; }));
  EXPECT_EQ(tracker_.clip_for(source), std::nullopt);

  const TestWindow cover({.bounds = {300, 50, 400, 500}, .colour = 0x00ff00});
  ASSERT_TRUE(eventually([&] { return tracker_.clip_for(source).has_value(); }));
  const auto clip = *tracker_.clip_for(source);
  ASSERT_EQ(clip.size(), 1);
  EXPECT_EQ(clip.front().x, 0) << "relative to the window";
  EXPECT_EQ(clip.front().y, 0);
  EXPECT_LT(clip.front().width, 200);

  const TestWindow other({.bounds = {600, 600, 200, 200}});
  tracker_.watch(other.source_id());
  EXPECT_EQ(tracker_.clip_for(source), std::nullopt);
  EXPECT_TRUE(eventually([&] { return tracker_.visible(other.source_id()) == true; }));
  EXPECT_EQ(tracker_.visible(source), std::nullopt);
  tracker_.unwatch();
  EXPECT_TRUE(eventually([&] { return !tracker_.visible(other.source_id()); }));
}

}  // namespace
}  // namespace velnor::drawing::window_track
