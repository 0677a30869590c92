#include <csignal>

#include "ax/arrangement.hpp"
#include "ax/attach/hints.hpp"
#include "ax/attach/poses.hpp"
#include "ax/desktop/fixture.hpp"
#include "ax/scroll.hpp"
#include "base/utility.hpp"
#include "support/manual_clock.hpp"

namespace velnor::ax::attach {
namespace {

using protocol::AttachKind;
using protocol::AttachNode;

const AttachNode* find_target(const AttachNode& node, std::string_view label) {
  if (node.label == label) return &node;
  for (const auto& child : node.children) {
    if (const auto* found = find_target(child, label)) return found;
  }
  return nullptr;
}

class Targets : public TwoWindows {
 protected:
  testing::ManualClock clock;
  Snapshots snapshots{desktop, clock};
  hub::Channels channels;
  Arrangement arrangement{desktop.geometry, snapshots, channels, clock};
  Attach attach{desktop, snapshots, arrangement, clock};
};

TEST_F(Targets, WindowSourceGivesItsElementsWithFrames) {
  const auto [root, ax_ready] = attach.read_targets(main, true);
  ASSERT_TRUE(root);
  EXPECT_TRUE(ax_ready);
  EXPECT_EQ(root->id, main);
  EXPECT_EQ(root->kind, AttachKind::window);
  const auto* go = find_target(*root, "Go");
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(go->kind, AttachKind::element);
  EXPECT_EQ(go->role, "AXButton");
  EXPECT_FALSE(go->id.contains('#'));
  const auto window = app.window("Main").bounds;
  EXPECT_TRUE(window.contains({go->frame[0] + go->frame[2] / 2, go->frame[1] + go->frame[3] / 2}));
}

TEST_F(Targets, DisplaySourceNamesEachWindowByItsSource) {
  const auto [root, ax_ready] = attach.read_targets(display(), false);
  ASSERT_TRUE(root);
  EXPECT_TRUE(ax_ready);
  EXPECT_EQ(root->kind, AttachKind::screen);
  const auto window = std::ranges::find(root->children, main + "#", &AttachNode::id);
  ASSERT_NE(window, root->children.end());
  EXPECT_EQ(window->kind, AttachKind::window);
  const auto* go = find_target(*window, "Go");
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(window_key(display(), go->id), main);
}

TEST_F(Targets, UnknownSourcesGiveNothing) {
  for (const std::string source : {"display:abc", "window:4294967295", "nonsense"}) {
    SCOPED_TRACE(source);
    EXPECT_EQ(json::write(attach.targets_payload(source)), R"({"captureRect":null,"root":null,"axReady":false})");
  }
}

TEST_F(Targets, PosesFollowAWindowThatMovesAndOutlastABusyApplication) {
  const auto root = attach.read_targets(display(), true).root.value();
  const auto window_node = std::ranges::find(root.children, main + "#", &AttachNode::id);
  ASSERT_NE(window_node, root.children.end());
  const auto* go = find_target(*window_node, "Go");
  ASSERT_NE(go, nullptr);
  const std::vector<std::string> ids{go->id, main};
  const PoseOptions options{.budget = 250ms};
  auto first = attach.poses(display(), ids, options);
  ASSERT_EQ(first.poses.size(), 2);
  EXPECT_EQ(first.poses[0].frame, go->frame);
  EXPECT_TRUE(first.gone.empty());

  const auto window = app.window("Main");
  windows->move(window.number, {window.frame.x + 100, window.frame.y});
  ASSERT_TRUE(eventually([&] { return app.window("Main").frame.x == window.frame.x + 100; }));
  app.signal(SIGSTOP);  // The move is read from the window list, not from the application.
  const auto moved = attach.poses(display(), ids, options);
  ASSERT_EQ(moved.poses.size(), 2);
  EXPECT_EQ(moved.poses[0].frame[0], go->frame[0] + 100);
  EXPECT_EQ(moved.poses[0].frame[1], go->frame[1]);
  EXPECT_EQ(moved.poses[1].frame[0], window.bounds.x + 100);

  const auto busy = attach.poses(display(), ids, options);
  ASSERT_EQ(busy.poses.size(), 2) << "a busy application keeps its targets' last poses";
  EXPECT_EQ(busy.poses[0].frame, moved.poses[0].frame);
  EXPECT_TRUE(busy.gone.empty());
  app.signal(SIGCONT);

  attach.forget(display());
  EXPECT_THAT(attach.poses(display(), {main + "#9/9/9", "window:4294967295"}, options).gone,
              ::testing::ElementsAre(main + "#9/9/9", "window:4294967295"));
}

/// The desktop's window list, except that the list armed with `move_after_list` moves that window once it has been
/// taken, and returns when the move has landed: the window moves while its application is being asked.
class MovingAfterList final : public platform::Windows {
 public:
  explicit MovingAfterList(platform::Windows& windows) : windows_(windows) {}

  void move_after_list(platform::WindowNumber window, Point origin) { armed_ = {window, origin}; }

  std::vector<platform::WindowInfo> list() override {
    auto listed = windows_.list();
    if (const auto armed = std::exchange(armed_, std::nullopt)) {
      windows_.move(armed->first, armed->second);
      EXPECT_TRUE(eventually([&] { return windows_.find(armed->first).value().frame.x == armed->second.x; }));
    }
    return listed;
  }
  std::optional<platform::WindowInfo> find(platform::WindowNumber window) override { return windows_.find(window); }
  std::optional<platform::WindowNumber> active() override { return windows_.active(); }
  void restore(platform::WindowNumber window) override { windows_.restore(window); }
  void move(platform::WindowNumber window, Point origin) override { windows_.move(window, origin); }
  bool activate(platform::WindowNumber window) override { return windows_.activate(window); }
  Result<Subscription> watch(std::function<void(platform::AppChange)> changed) override {
    return windows_.watch(std::move(changed));
  }

 private:
  platform::Windows& windows_;
  std::optional<std::pair<platform::WindowNumber, Point>> armed_;
};

TEST_F(Targets, AWindowThatMovesWhileItsApplicationIsAskedIsNotMovedTwice) {
  MovingAfterList moving(*windows);
  const Desktop racing{*accessibility, {*displays, moving}};
  Attach attach{racing, snapshots, arrangement, clock};
  const auto root = attach.read_targets(main, true).root.value();
  const auto* go = find_target(root, "Go");
  ASSERT_NE(go, nullptr);
  const std::vector<std::string> ids{go->id};
  const PoseOptions options{.budget = 250ms};
  ASSERT_EQ(attach.poses(main, ids, options).poses.at(0).frame, go->frame);

  const auto window = app.window("Main");
  moving.move_after_list(window.number, {window.frame.x + 100, window.frame.y});
  auto frame = go->frame;
  frame[0] += 100;
  EXPECT_EQ(attach.poses(main, ids, options).poses.at(0).frame, frame) << "the application was asked after the move";
  EXPECT_EQ(attach.poses(main, ids, options).poses.at(0).frame, frame) << "the move is seen in the window list now";
}

/// Counts the hints that arrive.
struct CountedHints : HintSink {
  void hinted(bool content) override { ++(content ? contents : moves); }
  std::atomic<int> moves = 0;
  std::atomic<int> contents = 0;
};

class Hinting : public Targets {
 protected:
  /// Does `act` now and then until `heard` holds: the observers are built a moment after `watch`.
  bool after_repeating(FunctionRef<void()> act, FunctionRef<bool()> heard) {
    Instant acted{};
    return eventually([&] {
      if (heard()) return true;
      if (Instant::clock::now() - acted > 150ms) {
        act();
        acted = Instant::clock::now();
      }
      return false;
    });
  }
  void nudge() {
    const auto window = app.window("Main");
    windows->move(window.number, {window.frame.x + (nudges++ % 2 ? -40 : 40), window.frame.y});
  }

  CountedHints sink;
  std::unique_ptr<platform::WindowWatch> window_watch = testing::must(platform::open_window_watch());
  Hints hints{desktop, *window_watch, attach, snapshots, sink};
  int nudges = 0;
};

TEST_F(Hinting, WindowMovesAreHeardFromTheWindowSystemAndStopWithTheWishes) {
  hints.watch({{display(), {main}}});
  ASSERT_TRUE(after_repeating([&] { nudge(); }, [&] { return sink.moves > 0; }));
  EXPECT_EQ(sink.contents, 0) << "a bare window has no content to watch";

  // A stopped application can't answer, and its window's moves are still heard.
  app.signal(SIGSTOP);
  const int before = sink.moves;
  nudge();
  EXPECT_TRUE(eventually([&] { return sink.moves > before; }));
  app.signal(SIGCONT);

  hints.watch({});
  ASSERT_TRUE(eventually([&] {
    const int heard = sink.moves;
    nudge();
    return !eventually([&] { return sink.moves > heard; }, 300ms);
  }));
}

TEST_F(Hinting, ScrollingAnElementsAreaIsAContentHint) {
  const auto editor = node("editor");
  const std::string id = main + "#" + editor.id;
  hints.watch({{display(), {id}}});
  double value = 0.2;
  ASSERT_TRUE(after_repeating([&] { scroll_set_value(desktop, main, editor.id, value = 1 - value); },
                              [&] { return sink.contents > 0; }));
  EXPECT_TRUE(app.will_report("Main: scroll=80%"));
}

TEST_F(Hinting, ACellOfAScrolledTableFollowsTheScrollAfterAContentHint) {
  ASSERT_TRUE(act("Table", AxActionKind::press));
  // Looked up once: each scroll below moves the rows up by one, and a few take the cell out of the tree's sight.
  const std::string cell = node("Line 0003").id;
  const std::string id = main + "#" + cell;
  const PoseOptions options{.budget = 250ms};
  const auto before = attach.poses(display(), {id}, options);
  ASSERT_EQ(before.poses.size(), 1);
  hints.watch({{display(), {id}}});
  double value = 0;
  ASSERT_TRUE(after_repeating([&] { scroll_set_value(desktop, main, cell, value += 0.001); },
                              [&] { return sink.contents > 0; }));
  ASSERT_TRUE(eventually([&] {
    const auto now = attach.poses(display(), {id}, options);
    return now.poses.size() == 1 && now.poses[0].frame[1] < before.poses[0].frame[1];
  })) << "the cell moves up with the rows";
}

/// The desktop's accessibility, except that its applications' first walk up from an element calls `stall` first, as a
/// busy application lets a call's time pass just as it is asked.
class StallingOnce final : public platform::Accessibility {
 public:
  StallingOnce(platform::Accessibility& real, std::function<void()> stall) : real_(real), stall_(std::move(stall)) {}

  bool is_reachable() override { return real_.is_reachable(); }
  void enable() override { real_.enable(); }
  std::unique_ptr<platform::AxApplication> open(int pid, Duration timeout) override {
    auto app = real_.open(pid, timeout);
    return app ? std::make_unique<Application>(std::move(app), stall_) : nullptr;
  }
  Subscription observe(int pid, std::function<void(const platform::AxNotice& notice)> handler) override {
    return real_.observe(pid, std::move(handler));
  }

 private:
  using AxElement = platform::AxElement;

  class Application final : public platform::AxApplication {
   public:
    Application(std::unique_ptr<AxApplication> real, std::function<void()>& stall)
        : real_(std::move(real)), stall_(stall) {}

    void set_timeout(Duration timeout) override { real_->set_timeout(timeout); }
    void set_scale(double scale) override { real_->set_scale(scale); }
    std::vector<AxElement> windows() override { return real_->windows(); }
    std::vector<platform::AxInfo> inspect_all(std::span<const AxElement> elements, platform::AxDetail detail) override {
      return real_->inspect_all(elements, detail);
    }
    std::vector<platform::AxFrameRead> frames(std::span<const AxElement> elements) override {
      return real_->frames(elements);
    }
    std::vector<std::string> dom_identifiers(std::span<const AxElement> elements) override {
      return real_->dom_identifiers(elements);
    }
    std::optional<AxElement> parent(const AxElement& element) override {
      if (const auto stall = std::exchange(stall_, nullptr)) stall();
      return real_->parent(element);
    }
    std::optional<AxElement> child_at(const AxElement& element, std::size_t index) override {
      return real_->child_at(element, index);
    }
    std::vector<std::optional<AxElement>> children_at(std::span<const platform::AxChild> wanted) override {
      return real_->children_at(wanted);
    }
    std::vector<platform::AxChild> visible_children(const AxElement& element) override {
      return real_->visible_children(element);
    }
    std::optional<AxElement> focused_element(const AxElement& window) override {
      return real_->focused_element(window);
    }
    std::optional<AxElement> menu_bar(const AxElement& window) override { return real_->menu_bar(window); }
    std::optional<std::string> document_url(const AxElement& window) override { return real_->document_url(window); }
    Result<> perform(const AxElement& element, std::string_view action) override {
      return real_->perform(element, action);
    }
    Result<> set_value(const AxElement& element, const platform::AxValue& value) override {
      return real_->set_value(element, value);
    }
    Result<> set_expanded(const AxElement& element, bool expanded) override {
      return real_->set_expanded(element, expanded);
    }
    Result<> set_selected(const AxElement& element) override { return real_->set_selected(element); }
    Result<> set_focused(const AxElement& element) override { return real_->set_focused(element); }
    std::optional<platform::TextRange> selected_range(const AxElement& element) override {
      return real_->selected_range(element);
    }
    std::optional<std::string> read_text(const AxElement& element, platform::TextRange range) override {
      return real_->read_text(element, range);
    }
    Result<> replace_text(const AxElement& element, platform::TextRange range, std::string_view text) override {
      return real_->replace_text(element, range, text);
    }

   private:
    std::unique_ptr<AxApplication> real_;
    std::function<void()>& stall_;
  };

  platform::Accessibility& real_;
  std::function<void()> stall_;
};

/// The observers are built once the application has answered where the element lies; one that stops answering then
/// must not leave its scroll area unheard for good.
TEST_F(Hinting, AScrollIsHeardAlthoughTheApplicationStalledWhileItsObserversWereBuilt) {
  const std::string editor = node("editor").id;
  const std::string id = main + "#" + editor;
  std::atomic<bool> stalled = false;
  StallingOnce stalling(*accessibility, [&] {
    app.signal(SIGSTOP);
    stalled = true;
  });
  const ScopeExit resume([&] { app.signal(SIGCONT); });
  const testing::CapturedLog log;
  Hints stalled_hints{{stalling, desktop.geometry}, *window_watch, attach, snapshots, sink};
  stalled_hints.watch({{display(), {id}}});
  ASSERT_TRUE(eventually([&] { return log.text().contains("attach-hint: observing pid"); }));
  ASSERT_TRUE(stalled);
  app.signal(SIGCONT);

  double value = 0.2;
  EXPECT_TRUE(after_repeating([&] { scroll_set_value(desktop, main, editor, value = 1 - value); },
                              [&] { return sink.contents > 0; }));
}

class Fleeting : public Hinting {
 protected:
  SampleApp fleeting{desktop, {{"Fleeting", 1200, 100}}};
};

TEST_F(Fleeting, AnElementDestroyedIsAContentHintAndLosesItsPose) {
  const std::string source = fleeting.source("Fleeting");
  const auto vanish = node_labelled(window_walk(desktop, source), "Vanish");
  const PoseOptions options{.budget = 250ms};
  ASSERT_EQ(attach.poses(source, {vanish.id}, options).poses.size(), 1);
  const testing::CapturedLog log;
  hints.watch({{source, {vanish.id}}});
  ASSERT_TRUE(
      eventually([&] { return log.text().contains(fmt::format("attach-hint: observing pid {}", fleeting.pid())); }));
  // Once the application has answered, it knows whom to tell.
  ASSERT_TRUE(window_walk(desktop, source));
  const int contents = sink.contents;
  ASSERT_TRUE(activate_node(desktop, source, vanish.id, {AxActionKind::press, ""}));
  EXPECT_TRUE(eventually([&] { return sink.contents > contents; }));
  EXPECT_THAT(attach.poses(source, {vanish.id}, options).gone, ::testing::ElementsAre(vanish.id));
}

}  // namespace
}  // namespace velnor::ax::attach
