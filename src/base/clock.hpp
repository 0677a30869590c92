#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <thread>

#include "base/subscription.hpp"

namespace velnor {

using namespace std::chrono_literals;

using Instant = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;
using WallTime = std::chrono::system_clock::time_point;

/// The monotonic clock, the wall clock and timers. Code with a rule about time takes one, so that its tests don't wait.
class Clock {
 public:
  virtual ~Clock() = default;

  virtual Instant now() const = 0;
  virtual WallTime wall() const = 0;

  /// Calls `callback` once, on the clock's own thread, unless the subscription ends first. All timers share that
  /// thread: hand long work to another.
  virtual Subscription call_after(Duration delay, std::move_only_function<void()> callback) = 0;
};

/// Callbacks ordered by when they are due: the part that every clock shares. Safe on any thread.
class TimerQueue {
 public:
  TimerQueue();

  Subscription add(Instant due, std::move_only_function<void()> callback);
  /// `Instant::max()` when empty.
  Instant next_due() const;
  std::size_t size() const;
  /// Runs, on this thread and in order, all that is due by `now`.
  void run_due(Instant now);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

class SystemClock final : public Clock {
 public:
  SystemClock();

  Instant now() const override;
  WallTime wall() const override;
  Subscription call_after(Duration delay, std::move_only_function<void()> callback) override;

 private:
  void run(std::stop_token stop);

  TimerQueue timers_;
  std::mutex mutex_;
  std::condition_variable_any added_;
  std::jthread thread_;
};

}  // namespace velnor
