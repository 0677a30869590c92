#include <future>

#include "base/process.hpp"
#include "drawing/window_track/tracker.hpp"
#include "platform/linux/screen_services.hpp"
#include "platform/shell.hpp"
#include "platform/support/test_window.hpp"
#include "support/testing.hpp"

#include "platform/linux/x11/connection.hpp"
#include "platform/linux/x11/requests.hpp"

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

namespace velnor::drawing::window_track {
namespace {

constexpr std::string_view kInk = R"html(<!doctype html>
<html><body style="margin:0;background:rgba(255,0,0,0.3)"></body></html>)html";
constexpr std::array kPages{platform::EmbeddedFile{"ink.html", kInk}};

/// Moves and hides a real overlay window, as the overlay code does: on the main thread.
class WindowOverlay final : public OverlayPort {
 public:
  WindowOverlay(platform::Shell& shell, platform::PageWindow& window) : shell_(shell), window_(window) {}

  void set_visible(const std::string&, bool visible) override {
    shell_.post([this, visible] { visible ? window_.show_without_focus() : window_.hide(); });
  }
  void reposition(const std::string&, const Rect& rect) override {
    shell_.post([this, rect] { window_.set_frame(rect); });
  }
  void set_clip(const std::string&, const Clip&) override {}

 private:
  platform::Shell& shell_;
  platform::PageWindow& window_;
};

bool is_mapped(platform::x11::Connection& x, Window window) {
  auto attributes = platform::x11::request_attributes(x, window);
  return attributes.reply() != nullptr && attributes.reply()->map_state == XCB_MAP_STATE_VIEWABLE;
}

TEST(TrackedOverlay, FollowsItsWindowAndStaysUnmappedWhileTheWindowIsMinimised) {
  auto shell = must(platform::open_shell({.name = "Tracked overlay test", .pages = kPages}));
  auto system = must(platform::open_screen_system());
  const capture::Geometry geometry{*system.displays, *system.windows};
  const auto window_watch = must(platform::open_window_watch());
  auto x = must(platform::x11::Connection::open());
  TestWindow window({.bounds = {100, 100, 400, 300}});
  std::unique_ptr<platform::PageWindow> overlay;
  std::jthread driver([&] {
    std::promise<void> opened;
    shell->post([&] {
      overlay = must(shell->open_window(
          {.kind = platform::WindowKind::overlay, .label = "overlay:" + window.source_id(), .page = "ink.html"}));
      opened.set_value();
    });
    opened.get_future().get();
    const Window number = *overlay->number();
    const auto place = [&] {
      auto origin = platform::x11::request_origin(x, number);
      return origin.reply()
                 ? Point{static_cast<double>(origin.reply()->dst_x), static_cast<double>(origin.reply()->dst_y)}
                 : Point{};
    };
    {
      WindowOverlay port(*shell, *overlay);
      Broadcast<std::string> moved;
      Tracker tracker(geometry, *window_watch, port, moved);
      tracker.watch(window.source_id());
      EXPECT_TRUE(eventually([&] { return is_mapped(x, number) && place() == Point{100, 100}; }));

      must(process::run({{"xdotool", "windowmove", "--relative", std::to_string(window.number()), "100", "0"}},
                        testing::kPatience));
      // The window manager moves the window a moment after the request: the overlay must follow it there.
      EXPECT_TRUE(eventually([&] {
        const double moved_to = must_have(geometry.window_info(window.source_id())).bounds.x;
        return moved_to >= 200 && place().x == moved_to;
      }));

      window.minimise();
      EXPECT_TRUE(eventually([&] { return !is_mapped(x, number); }));
      EXPECT_TRUE(stays([&] { return !is_mapped(x, number); }, 3s)) << "shown again while its window is minimised";
      tracker.unwatch();
    }
    std::promise<void> closed;
    shell->post([&] {
      overlay.reset();
      closed.set_value();
    });
    closed.get_future().get();
    shell->quit();
  });
  shell->run({.on_command = [](platform::CommandCall call) { call.respond(json::Raw{}); }, .on_reopen = [](bool) {}});
}

}  // namespace
}  // namespace velnor::drawing::window_track
