#include "mcp/feeds.hpp"

#include "support/manual_clock.hpp"
#include "support/testing.hpp"

namespace velnor::watch {
namespace {

TEST(Followers, TheNewestWatcherIsNamedElseTheNewestPollSessionThatIsStillAsked) {
  testing::ManualClock clock;
  WatchHub watchers(clock);
  poll::PollHub polls(clock);
  const Followers followers(watchers, polls);
  EXPECT_EQ(followers.follower_name(), std::nullopt);

  polls.create("velnor poll");
  polls.create("newer poll");
  EXPECT_EQ(followers.follower_name(), "newer poll");
  EXPECT_TRUE(followers.watcher_list().empty());

  const auto first = watchers.connect("velnor watch");
  const auto second = watchers.connect("another watch");
  EXPECT_EQ(followers.follower_name(), "another watch");
  watchers.disconnect(second.id);
  EXPECT_EQ(followers.follower_name(), "velnor watch");
  EXPECT_EQ(followers.watcher_list().size(), 1u);

  watchers.disconnect(first.id);
  EXPECT_EQ(followers.follower_name(), "newer poll");
  // A session that nobody asks any more is gone.
  clock.advance(poll::PollHub::kIdleLimit + 1s);
  EXPECT_EQ(followers.follower_name(), std::nullopt);
}

TEST(Followers, WhatAskingForTheNameAnnouncesMayAskForItAgain) {
  // A listener of the announcement, as the captures panel is, names the follower again on the same thread.
  testing::ManualClock clock;
  WatchHub watchers(clock);
  poll::PollHub polls(clock);
  const Followers followers(watchers, polls);
  std::vector<std::optional<std::string>> named;
  polls.set_on_change([&] { named.push_back(followers.follower_name()); });
  watchers.set_on_change([&] { named.push_back(followers.follower_name()); });
  polls.create("velnor poll");
  clock.advance(poll::PollHub::kIdleLimit + 1s);
  EXPECT_EQ(followers.follower_name(), std::nullopt);
  const auto watcher = watchers.connect("velnor watch");
  watchers.disconnect(watcher.id);
  EXPECT_EQ(named,
            (std::vector<std::optional<std::string>>{"velnor poll", std::nullopt, "velnor watch", std::nullopt}));
}

}  // namespace
}  // namespace velnor::watch
