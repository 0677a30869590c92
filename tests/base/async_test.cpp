#include "support/async.hpp"

#include <latch>

#include "base/async/mailbox.hpp"
#include "base/broadcast.hpp"
#include "base/in_turn.hpp"
#include "base/utility.hpp"
#include "support/manual_clock.hpp"

namespace velnor {
namespace {

using namespace testing;

TEST(Broadcast, ASlowReceiverIsToldWhatItMissedAndGoesOn) {
  Broadcast<int> channel(2);
  channel.send(0);
  int wakes = 0;
  auto receiver = channel.subscribe([&] { ++wakes; });
  for (int value = 1; value <= 5; ++value) channel.send(value);

  EXPECT_EQ(wakes, 5);
  EXPECT_EQ(std::get<Lagged>(*receiver.try_recv()).missed, 3u);
  EXPECT_EQ(std::get<int>(*receiver.try_recv()), 4);
  EXPECT_EQ(std::get<int>(*receiver.try_recv()), 5);
  EXPECT_FALSE(receiver.try_recv());
}

TEST(Signal, NoCallOutlivesItsSubscription) {
  Signal<> signal;
  const std::jthread emitter([&](std::stop_token stop) {
    while (!stop.stop_requested()) signal.emit();
  });
  for (int round = 0; round < 50; ++round) {
    const auto calls = std::make_unique<std::atomic<int>>();
    const Subscription listening = signal.connect([counter = calls.get()] { ++*counter; });
    ASSERT_TRUE(eventually([&] { return *calls > 0; }));
  }
}

TEST(Signal, AListenerMayEndItsOwnSubscription) {
  Signal<> signal;
  int calls = 0;
  Subscription listening;
  listening = signal.connect([&] {
    ++calls;
    listening.reset();
  });
  signal.emit();
  signal.emit();
  EXPECT_EQ(calls, 1);
}

// A call that makes a change of its own has that change told after it returns, and a thread that comes while another
// runs the calls leaves its own to that one.
TEST(InTurn, CallsRunInTheOrderQueuedAndOnesQueuedMeanwhileRunAfter) {
  InTurn turns;
  std::vector<std::string> ran;
  std::latch inside(1);
  std::latch queued(1);
  turns.queue([&] {
    ran.emplace_back("first");
    turns.queue([&] { ran.emplace_back("queued by the first"); });
    turns.run();
    inside.count_down();
    queued.wait();
  });
  turns.queue([&] { ran.emplace_back("second"); });
  std::jthread other([&] {
    inside.wait();
    turns.queue([&] { ran.emplace_back("from another thread"); });
    turns.run();
    queued.count_down();
  });
  turns.run();
  other.join();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "queued by the first", "from another thread"}));
}

TEST(SystemClock, AnEarlierTimerOvertakesALaterOneAndACancelledOneIsSilent) {
  SystemClock clock;
  std::atomic<bool> fired = false;
  const Subscription late = clock.call_after(1h, [] { FAIL(); });
  Subscription cancelled = clock.call_after(30min, [] { FAIL(); });
  cancelled.reset();
  const Subscription early = clock.call_after(1ms, [&] { fired = true; });
  EXPECT_TRUE(eventually([&] { return fired.load(); }));
}

struct Async : ::testing::Test {
  ManualClock clock;
  Runtime runtime;
  Strand strand = make_strand(runtime);
};

Task<int> sum(Mailbox<int> mailbox) {
  int total = 0;
  while (const auto item = co_await mailbox.pop()) total += *item;
  co_return total;
}

Task<> wait_for_ever(std::atomic<bool>& started, std::atomic<bool>& unwound) {
  const ScopeExit leave([&] { unwound = true; });
  started = true;
  co_await Notify().wait();
}

TEST_F(Async, AMailboxLosesNothingFromManyThreads) {
  const Mailbox<int> mailbox;
  auto total = start(strand, sum(mailbox));
  {
    std::vector<std::jthread> senders;
    for (int i = 0; i < 4; ++i) {
      senders.emplace_back([&] {
        for (int n = 0; n < 2000; ++n) mailbox.push(1);
      });
    }
  }
  mailbox.close();
  EXPECT_EQ(await(std::move(total)), 8000);
  EXPECT_FALSE(mailbox.push(1));
}

TEST_F(Async, ATimeoutFollowsTheInjectedClock) {
  const Mailbox<int> mailbox;
  auto late = start(strand, with_timeout(clock, 45s, sum(mailbox)));
  ASSERT_TRUE(eventually([&] { return clock.pending_timers() == 1; }));
  clock.advance(45s);
  EXPECT_EQ(await(std::move(late)), std::nullopt);

  mailbox.push(7);
  mailbox.close();
  EXPECT_EQ(block_on(strand, with_timeout(clock, 45s, sum(mailbox))), 7);
  EXPECT_EQ(clock.pending_timers(), 0u);
}

TEST_F(Async, CancellingUnwindsAWaitingTask) {
  std::atomic<bool> started = false;
  std::atomic<bool> unwound = false;
  Subscription running = spawn_cancellable(strand, wait_for_ever(started, unwound));
  ASSERT_TRUE(eventually([&] { return started.load(); }));
  running.reset();
  EXPECT_TRUE(eventually([&] { return unwound.load(); }));
}

TEST_F(Async, ShuttingDownUnwindsAWaitingTask) {
  std::atomic<bool> started = false;
  std::atomic<bool> unwound = false;
  spawn(strand, wait_for_ever(started, unwound));
  ASSERT_TRUE(eventually([&] { return started.load(); }));
  runtime.shutdown();
  EXPECT_TRUE(unwound);
}

TEST_F(Async, StuckBlockingCallsDelayNoOther) {
  std::latch release(1);
  for (int i = 0; i < 10; ++i) runtime.post_blocking([&] { release.wait(); });
  EXPECT_EQ(block_on(strand, run_blocking(runtime, [] { return 42; })), 42);
  release.count_down();
  runtime.shutdown();
}

}  // namespace
}  // namespace velnor
