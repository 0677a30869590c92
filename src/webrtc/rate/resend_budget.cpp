#include "webrtc/rate/resend_budget.hpp"

#include <algorithm>

namespace velnor::webrtc {
namespace {

using Seconds = std::chrono::duration<double>;

constexpr double kShare = 0.2;
constexpr Seconds kLongestSaving = 500ms;
constexpr double kPacketBits = 8 * 1200;

// Lets the lower bitrate take hold first, or the key frame would be lost as well.
constexpr auto kKeyFrameDelay = 400ms;

}  // namespace

bool ResendBudget::try_spend(Instant now, std::uint32_t estimate_bps) {
  const double bits_per_second = kShare * estimate_bps;
  const Seconds saved = refilled_ ? Seconds(now - *refilled_) : kLongestSaving;
  refilled_ = now;
  bits_ = std::min(bits_ + saved.count() * bits_per_second, kLongestSaving.count() * bits_per_second);
  if (bits_ < kPacketBits) {
    refused_ = refused_.value_or(now);
    return false;
  }
  bits_ -= kPacketBits;
  return true;
}

bool ResendBudget::take_key_frame_due(Instant now) {
  if (!refused_ || now - *refused_ < kKeyFrameDelay) return false;
  refused_.reset();
  return true;
}

}  // namespace velnor::webrtc
