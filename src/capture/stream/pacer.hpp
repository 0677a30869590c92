#pragma once

#include <algorithm>
#include <cstdint>

#include "base/clock.hpp"

namespace velnor::capture {

/// Limits a frame rate without a timer's lag: a token bucket that holds two frames, so that a change after a pause, and
/// the next one too, go out at once.
class Pacer {
 public:
  /// The bucket refills a twentieth faster than asked. A source that paints at exactly that rate would otherwise keep
  /// for good whatever delay a single extra frame had cost it.
  explicit Pacer(std::uint32_t fps) : interval_(Duration(950ms) / std::max(fps, 1U)) {}

  /// Books the next frame, and says how long it has to wait.
  Duration reserve(Instant now) {
    const Instant turn = std::max(full_at_, now);
    full_at_ = turn + interval_;
    return std::max(turn - interval_ - now, Duration::zero());
  }

 private:
  Duration interval_;
  Instant full_at_;
};

}  // namespace velnor::capture
