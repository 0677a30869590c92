#include "mcp/feeds.hpp"

#include "base/json.hpp"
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

namespace velnor::poll {
namespace {

TEST(PollHub, SessionsAreListedByNumberAndTheOperatorStopsOneByItsNumber) {
  testing::ManualClock clock;
  PollHub polls(clock);
  int changes = 0;
  int arrivals = 0;
  polls.set_on_change([&] { ++changes; });
  const auto arriving = polls.on_arrival([&] { ++arrivals; });

  const std::string first = polls.create("velnor poll");
  clock.advance(5s);
  const std::string second = polls.create("other poll");
  const auto listed = json::write(polls.list());
  EXPECT_EQ(listed, R"([{"number":1,"name":"velnor poll","createdAt":"2026-01-01T00:00:00Z"},)"
                    R"({"number":2,"name":"other poll","createdAt":"2026-01-01T00:00:05Z"}])");
  EXPECT_EQ(listed.find("poll_"), std::string::npos) << "a session's id reads its lines: no page is given it";

  changes = arrivals = 0;
  EXPECT_TRUE(polls.stop_number(1));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(arrivals, 1) << "a long poll of the session that was stopped answers at once";
  EXPECT_FALSE(polls.stop_number(1));
  EXPECT_FALSE(polls.stop_number(7));
  EXPECT_EQ(polls.list().size(), 1u);
  EXPECT_EQ(polls.list().front().number, 2u);
  // Its agent hears why once; after that the session is as unknown as any.
  EXPECT_EQ(polls.take(first).error(), Gone::stopped_by_operator);
  EXPECT_EQ(polls.take(first).error(), Gone::unknown);
  EXPECT_TRUE(polls.take(second).has_value());
  // A number is never given again, so that a stop meant for a session that has gone can't end another.
  polls.create("third poll");
  EXPECT_EQ(polls.list().back().number, 3u);
}

TEST(PollHub, SessionsLeftAloneAreDroppedFromTheListAndTheirStopIsForgotten) {
  testing::ManualClock clock;
  PollHub polls(clock);
  int changes = 0;
  polls.set_on_change([&] { ++changes; });
  const std::string asked = polls.create("asked");
  const std::string stopped = polls.create("stopped");
  polls.create("left alone");
  EXPECT_TRUE(polls.stop_number(2));
  clock.advance(PollHub::kIdleLimit - 1s);
  EXPECT_TRUE(polls.take(asked).has_value());
  changes = 0;
  clock.advance(1s);
  const auto listed = polls.list();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed.front().name, "asked");
  EXPECT_EQ(changes, 1) << "the list that dropped one is read again";
  EXPECT_EQ(polls.take(stopped).error(), Gone::unknown);
}

}  // namespace
}  // namespace velnor::poll
