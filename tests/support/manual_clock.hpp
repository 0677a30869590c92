#pragma once

#include <atomic>

#include "base/clock.hpp"

namespace velnor::testing {

/// A clock that moves only when told to. Timers run on the thread that advances it.
class ManualClock final : public Clock {
 public:
  /// 2026-01-01T00:00:00Z.
  static constexpr WallTime kStart{1'767'225'600s};

  Instant now() const override { return now_; }
  WallTime wall() const override { return kStart + (now() - kFirstInstant); }
  Subscription call_after(Duration delay, std::move_only_function<void()> callback) override {
    return timers_.add(now() + delay, std::move(callback));
  }

  /// Stops at each timer on the way, so that a callback sees the time at which it was due.
  void advance(Duration duration) {
    const Instant end = now() + duration;
    for (Instant due; (due = timers_.next_due()) <= end; timers_.run_due(now())) now_ = std::max(now(), due);
    now_ = end;
  }

  /// To wait on before advancing, when another thread is about to set a timer.
  std::size_t pending_timers() const { return timers_.size(); }
  Duration until_next_timer() const { return timers_.next_due() - now(); }

 private:
  static constexpr Instant kFirstInstant{1000h};

  std::atomic<Instant> now_{kFirstInstant};
  TimerQueue timers_;
};

}  // namespace velnor::testing
