#pragma once

#include <functional>
#include <optional>

#include "base/clock.hpp"

namespace velnor::server {

/// Ticks as soon as it is started, then at each multiple of its period. Ticks that were missed count as one. While it
/// is stopped, as it is at first, it wakes nobody.
class Ticker {
 public:
  Ticker(Clock& clock, Duration period, std::function<void()> wake)
      : clock_(clock), period_(period), wake_(std::move(wake)) {}

  /// Starting a ticker that runs changes nothing.
  void set_running(bool running);
  void start() { set_running(true); }
  void stop() { set_running(false); }

  /// Whether a tick is due, which this takes.
  bool take_tick();

 private:
  Clock& clock_;
  const Duration period_;
  const std::function<void()> wake_;
  std::optional<Instant> due_;
  Subscription timer_;
};

}  // namespace velnor::server
