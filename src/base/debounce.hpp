#pragma once

#include <functional>

#include "base/clock.hpp"
#include "base/guarded.hpp"

namespace velnor {

/// Folds a burst of pokes into one action, which runs on the clock's thread when they have paused.
class Debounce {
 public:
  Debounce(Clock& clock, Duration pause, std::function<void()> action)
      : clock_(clock), pause_(pause), action_(std::move(action)) {}

  /// Any thread may call.
  void poke() {
    timer_.exchange(clock_.call_after(pause_, [this] { action_(); })).reset();
  }

 private:
  Clock& clock_;
  Duration pause_;
  std::function<void()> action_;
  Guarded<Subscription> timer_;
};

}  // namespace velnor
