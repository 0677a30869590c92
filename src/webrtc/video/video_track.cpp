#include "webrtc/video/video_track.hpp"

#include <gst/webrtc/webrtc.h>

#include "base/logging.hpp"
#include "base/thread.hpp"
#include "gst/callbacks.hpp"
#include "webrtc/video/header_extensions.hpp"

namespace velnor::webrtc {
namespace {

constexpr logging::Logger kLog{"velnor::webrtc"};

std::string describe(std::optional<capture::PixelSize> size) {
  return size ? fmt::format("{}x{}", size->width, size->height) : "none";
}

void force_key_frame_on_connect(const gst::Element& webrtcbin, const Encoder& encoder) {
  gst::connect(webrtcbin.get(), "notify::connection-state", [encoder](GObject* peer, GParamSpec*) {
    const auto state = gst::property<GstWebRTCPeerConnectionState>(peer, "connection-state");
    if (state != GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED) return;
    encoder.force_key_frame();
    kLog.debug("forced keyframe on peer connect");
  });
}

}  // namespace

std::string VideoTrack::description(const Tuning& tuning, protocol::Tier tier) {
  constexpr auto kCapture =
      "appsrc name=src is-live=true do-timestamp=true format=time ! queue max-size-buffers=4 leaky=downstream";
  constexpr auto kTestPattern =
      "videotestsrc name=src is-live=true pattern=ball ! video/x-raw,format=BGRA,width=1280,height=720,framerate=30/1";
  return fmt::format(
      "{} ! {} ! rtph264pay name=pay config-interval=0 aggregate-mode=zero-latency pt=96 mtu=1200 ! "
      "application/x-rtp,media=video,encoding-name=H264,payload=96,clock-rate=90000 ! webrtc.sink_0",
      tuning.test_pattern ? kTestPattern : kCapture,
      Encoder::description(profile_of(tier).bounds.ceiling, tuning.key_frame_interval));
}

VideoTrack::VideoTrack(const gst::Pipeline& pipeline, const Clock& clock, const Tuning& tuning, protocol::Tier tier)
    : clock_(clock),
      appsrc_(pipeline.element("src")),
      encoder_(pipeline),
      rate_(std::make_shared<RateControl>(encoder_, profile_of(tier).bounds)) {
  const gst::Element webrtcbin = pipeline.element("webrtc");
  const gst::Element payloader = pipeline.element("pay");
  add_playout_delay_extension(payloader);
  if (tuning.adaptive_bitrate) {
    add_transport_feedback_extension(payloader);
    rate_->enable_adaptive_bitrate(webrtcbin);
  }
  force_key_frame_on_connect(webrtcbin, encoder_);
}

capture::CaptureResult<void> VideoTrack::subscribe(capture::Sources& sources, const Stream& stream) {
  const TierProfile& profile = profile_of(stream.tier);
  const auto cap = capture_cap(stream.viewport, stream.tier);
  kLog.info("mirror capture: {} fps, scale {:.2f}, viewport={} -> {}", profile.fps, profile.scale,
            describe(stream.viewport), describe(cap));

  feed_ = std::make_shared<VideoFeed>(appsrc_, stream.source, profile.fps);
  encoder_.on_encoded([feed = feed_](std::size_t bytes) { feed->note_encoded(bytes); });
  encoder_.on_key_frame_wanted([feed = feed_] { feed->note_key_frame_wanted(); });

  const capture::StreamOptions options{.max_output = cap, .fps = profile.fps, .format = capture::preferred_video()};
  subscription_ =
      TRY(sources.subscribe_capture(stream.client_id, stream.source, options,
                                    [feed = feed_](capture::FramePtr frame) { return feed->push(std::move(frame)); }));
  // Another viewer may hold the capture at a higher rate, which the encoder has to know to keep to its bitrate.
  if (const auto settled = subscription_->retarget(cap, profile.fps)) feed_->set_frame_rate(settled->fps);
  keep_alive_ =
      start_thread("velnor-webrtc-keepalive", [feed = feed_](std::stop_token stop) { feed->keep_alive(stop); });
  return {};
}

bool VideoTrack::set_quality(std::optional<capture::PixelSize> viewport, protocol::Tier tier) {
  if (!subscription_) return false;
  const TierProfile& profile = profile_of(tier);
  const auto settled = subscription_->retarget(capture_cap(viewport, tier), profile.fps);
  if (!settled) return false;
  feed_->set_frame_rate(settled->fps);
  rate_->set_bounds(profile.bounds);
  kLog.info("mirror retargeted live: viewport={} tier={} -> {}, {}–{} kbps", describe(viewport), profile.name,
            settled->text(), profile.bounds.floor, profile.bounds.cap);
  return true;
}

}  // namespace velnor::webrtc
