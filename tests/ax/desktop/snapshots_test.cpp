#include <future>

#include "ax/arrangement.hpp"
#include "ax/desktop/fixture.hpp"
#include "base/logging.hpp"
#include "support/manual_clock.hpp"

namespace velnor::ax {
namespace {

class Sharing : public TwoWindows {
 protected:
  /// The tree that is cached, without reading one.
  bool cached_has(std::string_view label) const {
    const auto snapshot = snapshots.valid(main);
    return snapshot && snapshot->tree && find_node(*snapshot->tree, label) != nullptr;
  }

  /// Calls `action` once, when the next walk has read its tree but not yet stored it.
  Subscription during_next_walk(std::function<void()> action) {
    return logging::listen([action = std::move(action), done = false](auto, std::string_view line) mutable {
      if (line.contains("ax: window walk") && !std::exchange(done, true)) action();
    });
  }

  testing::ManualClock clock;
  Snapshots snapshots{desktop, clock};
};

TEST_F(Sharing, ReadersAtTheSameTimeShareOneWalk) {
  auto notices = snapshots.notices().subscribe();
  std::vector<std::future<SnapshotPtr>> readers;
  for (int i = 0; i < 4; ++i)
    readers.push_back(std::async(std::launch::async, [&] { return snapshots.current(main); }));
  for (auto& reader : readers) EXPECT_EQ(reader.get()->seq, 1);
  EXPECT_TRUE(notices.try_recv());
  EXPECT_FALSE(notices.try_recv());
  EXPECT_EQ(snapshots.refetch(main)->seq, 2);
}

TEST_F(Sharing, WalkThatOverlapsAnInvalidationIsNotServedAgain) {
  const auto meddling = during_next_walk([&] { snapshots.invalidate(); });
  EXPECT_TRUE(snapshots.current(main)->tree);
  EXPECT_FALSE(snapshots.valid(main));
}

TEST_F(Sharing, OfferOnlyReplacesWhatIsCachedAndTheLastInterestDropsIt) {
  snapshots.offer(main, protocol::AxNode{.label = "Offered"});
  EXPECT_FALSE(snapshots.valid(main));
  auto first = snapshots.watch(main);
  auto second = snapshots.watch(main);
  snapshots.current(main);
  snapshots.offer(main, protocol::AxNode{.label = "Offered"});
  first.reset();
  EXPECT_TRUE(cached_has("Offered"));
  second.reset();
  EXPECT_FALSE(snapshots.valid(main));
  EXPECT_EQ(clock.pending_timers(), 0);
}

TEST_F(Sharing, ChangesAreReadOnceTheyPauseOrHaveGoneOnTooLong) {
  const std::string gone = "window:1";  // No application adds notices of its own.
  const auto interest = snapshots.watch(gone);
  snapshots.current(gone);
  const auto seq_becomes = [&](std::uint64_t seq) {
    return eventually([&] { return snapshots.valid(gone)->seq == seq; });
  };
  const Instant start = clock.now();
  for (int i = 0; i < 12; ++i) {
    snapshots.content_changed(gone);
    clock.advance(100ms);
  }
  ASSERT_TRUE(seq_becomes(2));
  EXPECT_EQ(snapshots.valid(gone)->read_at, start + 1200ms);

  // A read in the middle of a burst doesn't stand for what changes after it.
  snapshots.content_changed(gone);
  snapshots.refetch(gone);
  clock.advance(100ms);
  snapshots.content_changed(gone);
  clock.advance(199ms);
  EXPECT_EQ(clock.until_next_timer(), 1ms);
  clock.advance(1ms);
  EXPECT_TRUE(seq_becomes(4));
}

TEST_F(Sharing, WatchedTreeIsReadOnceAndThenFollowsTheApplication) {
  std::atomic<int> walks = 0;
  const auto counting =
      logging::listen([&](auto, std::string_view line) { walks += line.contains("ax: window walk"); });
  snapshots.current(main);
  const auto interest = snapshots.watch(main);
  ASSERT_TRUE(snapshots.current(main)->tree) << "what nobody observed may be out of date";
  EXPECT_EQ(walks, 2);
  EXPECT_EQ(clock.pending_timers(), 0) << "nothing changed, so nothing is read again";

  ASSERT_TRUE(act("Go", AxActionKind::press));
  EXPECT_TRUE(eventually([&] {
    clock.advance(200ms);
    return cached_has("Gone");
  }));
}

TEST_F(Sharing, ObserverThatIsDroppedOnAnotherThreadWaitsForItsHandler) {
  std::promise<void> entered, proceed;
  std::atomic<bool> finished = false;
  auto observer = accessibility->observe(app.pid(), [&](auto) {
    if (finished) return;
    entered.set_value();
    proceed.get_future().wait();
    finished = true;
  });
  ASSERT_TRUE(observer);
  const auto changing =
      std::async(std::launch::async, [&] { activate_node(desktop, main, "0/3", {AxActionKind::press}); });
  entered.get_future().wait();
  auto dropping = std::async(std::launch::async, [&] {
    observer.reset();
    return finished.load();
  });
  EXPECT_EQ(dropping.wait_for(50ms), std::future_status::timeout);
  proceed.set_value();
  EXPECT_TRUE(dropping.get());
  EXPECT_FALSE(accessibility->observe(getpid(), [](auto) {}));
}

TEST_F(Sharing, ObserverThatFailsStopsNeitherTheOthersNorTheProgram) {
  std::atomic<int> failed = 0;
  std::atomic<int> heard = 0;
  const auto failing = accessibility->observe(app.pid(), [&](auto) {
    ++failed;
    throw std::runtime_error("handler failed");
  });
  const auto listening = accessibility->observe(app.pid(), [&](auto) { ++heard; });
  ASSERT_TRUE(activate_node(desktop, main, "0/3", {AxActionKind::press}));
  EXPECT_TRUE(eventually([&] { return failed > 0 && heard > 0; }));
  EXPECT_TRUE(act("Go", AxActionKind::press)) << "the platform still answers";
}

TEST_F(Sharing, FirstMoveAfterAnIdleSpellIsNoShift) {
  hub::Channels channels;
  auto shifts = channels.layout_shifts.subscribe();
  auto changes = channels.windows_changed.subscribe();
  Arrangement arrangement(desktop.geometry, snapshots, channels, clock);
  const auto move_down = [&] {
    const auto window = app.window("Main");
    windows->move(window.number, {window.frame.x, window.frame.y + 30});
    return eventually([&] { return app.window("Main").frame.y == window.frame.y + 30; });
  };
  // A move before the watcher has taken its first look goes unseen, so this may take more than one.
  const auto moved_and_seen = [&] {
    for (int i = 0; i < 10; ++i) {
      if (move_down() && eventually([&] { return changes.drain(); }, 1s)) return true;
    }
    return false;
  };
  const auto served_top = [&] {
    arrangement.in_use();
    return snapshots.current(main)->tree.value().frame.value()[1];
  };
  const auto shifted_down = ::testing::ElementsAre(hub::WindowShift{app.window("Main").number, 0, 30});

  served_top();
  for (const char* spell : {"the first use", "an idle spell"}) {
    ASSERT_TRUE(moved_and_seen()) << spell;
    EXPECT_FALSE(shifts.try_recv()) << "after " << spell << " nothing is known of where the window was";
    const double top = served_top();
    ASSERT_TRUE(move_down());
    ASSERT_TRUE(eventually([&] { return changes.drain(); }));
    EXPECT_THAT(std::get<0>(shifts.try_recv().value()), shifted_down) << spell;
    EXPECT_EQ(served_top(), top + 30) << "the trees were made stale";
    clock.advance(125s);
    arrangement.in_use();
  }
}

/// gtk3-widget-factory, left alone.
class StillFactory : public ::testing::Test, public testing::RealDesktop {
 protected:
  static const protocol::AxNode* first_check_box(const protocol::AxNode& node) {
    if (node.role == "AXCheckBox" && node.label == "checkbutton" && node.enabled && node.frame) return &node;
    for (const auto& child : node.children) {
      if (const auto* const found = first_check_box(child)) return found;
    }
    return nullptr;
  }
  static const protocol::AxNode* find_id(const protocol::AxNode& node, std::string_view id) {
    if (node.id == id) return &node;
    for (const auto& child : node.children) {
      if (const auto* const found = find_id(child, id)) return found;
    }
    return nullptr;
  }

  static void click(Point at) {
    auto xdotool = testing::must(process::Child::spawn({{"xdotool", "mousemove", std::to_string(std::lround(at.x)),
                                                         std::to_string(std::lround(at.y)), "click", "1"}}));
    ASSERT_TRUE(xdotool.wait().success());
  }

  testing::ManualClock clock;
  Snapshots snapshots{desktop, clock};
  testing::WidgetFactory factory{*this};
};

TEST_F(StillFactory, IsReadAgainOnlyWhenSomethingChanges) {
  for (const std::string& source : {factory.source(), display()}) {
    const auto interest = snapshots.watch(source);
    const auto before = snapshots.current(source);
    // GTK answers each read with notices about the states of its popovers' check boxes, though none changed.
    snapshots.refetch(source);
    EXPECT_EQ(clock.pending_timers(), 0) << source;

    const auto* const box = first_check_box(before->tree.value());
    ASSERT_NE(box, nullptr) << source;
    auto notices = snapshots.notices().subscribe();
    click(centre_of(*box));
    ASSERT_TRUE(eventually([&] { return clock.pending_timers() > 0; })) << source;
    clock.advance(1200ms);
    ASSERT_TRUE(eventually([&] { return notices.try_recv().has_value(); })) << source;
    const auto after = snapshots.valid(source);
    ASSERT_TRUE(after && after->tree);
    const auto* const toggled = find_id(*after->tree, box->id);
    ASSERT_NE(toggled, nullptr) << source;
    EXPECT_NE(toggled->value, box->value) << source;
  }
}

}  // namespace
}  // namespace velnor::ax
