#include "shell/changed_only.hpp"

#include "base/thread.hpp"
#include "hub/events.hpp"
#include "hub/support/test_hub.hpp"
#include "mcp/feeds.hpp"
#include "support/manual_clock.hpp"

namespace velnor::shell {
namespace {

using ::testing::ElementsAre;

/// A panel that names the agent following the host, wired as the program wires it: a poll session that is found idle
/// while the panel's state is read announces "watchers:changed", and the panel pushes again on that.
struct FollowerPanel {
  FollowerPanel() {
    polls.set_on_change([this] { hub.events().emit("watchers:changed"); });
  }

  void push() {
    sent.offer(
        [&] {
          const auto follower = hub.ports().watchers.call(&hub::WatcherRoster::follower_name);
          return PanelState{true, follower && *follower ? **follower : "nobody"};
        },
        [&](PanelState state) { delivered.lock()->push_back(std::move(state.second)); });
  }

  testing::ManualClock clock;
  testing::TestHub hub{clock};
  watch::WatchHub watchers{clock};
  poll::PollHub polls{clock};
  watch::Followers followers{watchers, polls};
  Subscription roster = hub.ports().watchers.connect(followers);
  ChangedOnly sent;
  Guarded<std::vector<std::string>> delivered;
  Subscription listening = hub.events().listen([this](std::string_view name, std::string_view) {
    if (name == "watchers:changed") push();
  });
};

TEST(ChangedOnly, APushWhoseReadAnnouncesAChangeMayPushAgainFromTheSameThread) {
  // Left behind, unfreed, if a push never returns: its thread still waits on the panel's lock.
  auto* panel = new FollowerPanel;
  panel->polls.create("velnor poll");
  panel->push();
  panel->clock.advance(poll::PollHub::kIdleLimit + 1s);

  static std::atomic<bool> returned = false;
  std::jthread pushing = start_thread("push", [panel](std::stop_token) {
    panel->push();
    returned = true;
  });
  if (!testing::eventually([&] { return returned.load(); })) {
    pushing.detach();
    FAIL() << "the push waits for its own thread";
  }
  pushing.join();
  EXPECT_THAT(panel->delivered.copy(), ElementsAre("velnor poll", "nobody"));
  delete panel;
}

TEST(ChangedOnly, AStateWhoseReadBeganBeforeOneAlreadyTakenIsDropped) {
  ChangedOnly sent;
  std::vector<std::string> delivered;
  const auto offer = [&](std::uint64_t number, std::string state) {
    sent.offer(number, PanelState{true, std::move(state)},
               [&](PanelState now) { delivered.push_back(std::move(now.second)); });
  };
  const std::uint64_t older = sent.ticket();
  const std::uint64_t newer = sent.ticket();
  offer(newer, "exported");
  offer(older, "processing");
  EXPECT_THAT(delivered, ElementsAre("exported")) << "the older listing arrived last";

  // One read later that finds the same is skipped, and it too outranks any read begun before it.
  const std::uint64_t before_same = sent.ticket();
  offer(sent.ticket(), "exported");
  offer(before_same, "processing");
  offer(sent.ticket(), "deleted");
  EXPECT_THAT(delivered, ElementsAre("exported", "deleted"));
}

TEST(ChangedOnly, SendingAnnouncesNothing) {
  ChangedOnly sent;
  const Signal<> announced;
  EXPECT_DEATH(sent.offer([] { return PanelState{true, "{}"}; }, [&](PanelState) { announced.emit(); }),
               "under a lock that they may take again");
  // Outside the send, emitting is fine.
  int heard = 0;
  const Subscription listening = announced.connect([&] { ++heard; });
  sent.offer([] { return PanelState{true, "{}"}; }, [](PanelState) {});
  announced.emit();
  EXPECT_EQ(heard, 1);
}

}  // namespace
}  // namespace velnor::shell
