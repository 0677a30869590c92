#pragma once

#include <memory>
#include <optional>

#include "base/guarded.hpp"
#include "webrtc/quality.hpp"
#include "webrtc/rate/bandwidth_estimator.hpp"
#include "webrtc/rate/resend_budget.hpp"
#include "webrtc/video/encoder.hpp"

namespace velnor::webrtc {

/// Keeps an encoder's bitrate at the estimated bandwidth, within the tier's bounds. Safe on any thread.
class RateControl : public std::enable_shared_from_this<RateControl> {
 public:
  RateControl(Encoder encoder, BitrateBounds bounds) : encoder_(std::move(encoder)), rate_({.bounds = bounds}) {}

  /// Gives webrtcbin an estimator for its transport: GStreamer's rtpgccbwe where that is installed, else our own.
  /// Without this call the bitrate stays at the tier's ceiling.
  void enable_adaptive_bitrate(const gst::Element& webrtcbin);

  void set_bounds(BitrateBounds bounds);

  /// Empty until webrtcbin has asked for the estimator.
  std::optional<std::uint32_t> estimate_bps() const { return rate_.lock()->estimate_bps; }

 private:
  struct Rate {
    BitrateBounds bounds;
    std::optional<std::uint32_t> estimate_bps;
  };

  struct Path {
    BandwidthEstimator estimator;
    ResendBudget resends;
  };

  GstElement* make_gcc_estimator();
  GstElement* make_own_estimator();
  void observe(std::span<const PacketReport> reports);
  void follow(std::uint32_t estimate_bps);
  void apply() const;

  const Encoder encoder_;
  Guarded<Rate> rate_;
  Guarded<Path> path_;
};

}  // namespace velnor::webrtc
