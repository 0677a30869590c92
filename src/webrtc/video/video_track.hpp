#pragma once

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "capture/sources.hpp"
#include "gst/pipeline.hpp"
#include "webrtc/rate/rate_control.hpp"
#include "webrtc/session.hpp"
#include "webrtc/tuning.hpp"
#include "webrtc/video/video_feed.hpp"

namespace velnor::webrtc {

/// The video branch of a peer, from the shared capture to webrtcbin.
class VideoTrack {
 public:
  /// The branch of a launch line that ends in the element named "webrtc".
  static std::string description(const Tuning& tuning, protocol::Tier tier);

  /// Prepares the branch, before the pipeline leaves its NULL state.
  VideoTrack(const gst::Pipeline& pipeline, const Clock& clock, const Tuning& tuning, protocol::Tier tier);

  /// Starts the frames. The test pattern does without.
  capture::CaptureResult<void> subscribe(capture::Sources& sources, const Stream& stream);

  /// False, with nothing changed, unless a live capture feeds the track.
  bool set_quality(std::optional<capture::PixelSize> viewport, protocol::Tier tier);

  std::optional<std::uint32_t> estimated_bitrate_bps() const { return rate_->estimate_bps(); }
  bool stalled(Duration threshold) const {
    return feed_ && !feed_->has_pushed() && clock_.now() - started_at_ >= threshold;
  }
  bool source_ended() const { return subscription_ && subscription_->source_ended(); }

 private:
  const Clock& clock_;
  const Instant started_at_ = clock_.now();
  const gst::Element appsrc_;
  const Encoder encoder_;
  const std::shared_ptr<RateControl> rate_;
  std::shared_ptr<VideoFeed> feed_;
  std::optional<capture::CaptureSubscription> subscription_;
  std::jthread keep_alive_;
};

}  // namespace velnor::webrtc
