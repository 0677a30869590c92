#pragma once

#include <cstdint>
#include <optional>

#include "base/clock.hpp"

namespace velnor::webrtc {

/// Limits retransmissions to a share of the estimated bandwidth.
///
/// When a path narrows, the receiver asks again and again for hundreds of lost packets. Answering
/// keeps the path jammed and the picture frozen for seconds, where one key frame repairs it all.
class ResendBudget {
 public:
  /// Whether one more packet may be sent again.
  bool try_spend(Instant now, std::uint32_t estimate_bps);

  /// True, once, when a key frame should now make up for the packets that were refused.
  bool take_key_frame_due(Instant now);

 private:
  double bits_ = 0;
  std::optional<Instant> refilled_;
  std::optional<Instant> refused_;
};

}  // namespace velnor::webrtc
