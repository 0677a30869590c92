#include "webrtc/session.hpp"

#include <array>
#include <mutex>

#include "base/logging.hpp"
#include "gst/pipeline.hpp"
#include "gst/runtime.hpp"
#include "webrtc/audio/audio_pump.hpp"
#include "webrtc/camera/inbound_camera.hpp"
#include "webrtc/data_channel.hpp"
#include "webrtc/rate/loss_recovery.hpp"
#include "webrtc/signalling.hpp"
#include "webrtc/video/video_track.hpp"

namespace velnor::webrtc {
namespace {

using protocol::Channel;
using protocol::SourceErrorReason;

constexpr logging::Logger kLog{"velnor::webrtc"};

constexpr auto kWebrtcbin = "webrtcbin name=webrtc latency=0 bundle-policy=max-bundle";

std::string_view label_of(const std::optional<std::string>& source) {
  return source ? std::string_view(*source) : "lobby";
}

std::string description(const Tuning& tuning, protocol::Tier tier, bool with_audio) {
  return fmt::format("{} {} {}", kWebrtcbin, VideoTrack::description(tuning, tier),
                     with_audio ? AudioPump::description() : "");
}

Result<gst::Pipeline> build(const std::string& description, std::string_view label) {
  TRY(gst::init());
  return TRY(gst::Pipeline::parse(description, fmt::format("webrtc[{}]", label)),
             "failed to build webrtc pipeline for {}", label);
}

/// Offers the client a place for its camera, which it may fill at any time without a new offer.
void receive_camera(const gst::Element& webrtcbin, const PeerLink& link) {
  if (!link.camera) return;
  add_camera_recv_transceiver(webrtcbin);
  attach_inbound_camera(webrtcbin, link.camera);
}

std::unexpected<SourceErrorReason> refuse(const Error& error) {
  kLog.error("{}", error);
  return std::unexpected(SourceErrorReason::capture_failed);
}

std::unexpected<SourceErrorReason> refuse(const capture::CaptureError& error, std::string_view source) {
  kLog.debug("webrtc capture for {} failed: {}", source, error.text());
  using enum capture::CaptureError::Kind;
  switch (error.kind) {
    case unsupported: return std::unexpected(SourceErrorReason::unsupported);
    case permission: return std::unexpected(SourceErrorReason::permission_denied);
    case unavailable: return std::unexpected(SourceErrorReason::unavailable);
    case backend: break;
  }
  return std::unexpected(SourceErrorReason::capture_failed);
}

}  // namespace

// The tracks come last, so that they stop feeding the pipeline before it stops.
struct WebRtcSession::Parts {
  Parts(gst::Pipeline built, const PeerLink& link, std::optional<std::string> streamed)
      : epoch(link.epoch),
        source(std::move(streamed)),
        camera(link.camera),
        pipeline(std::move(built)),
        signalling(pipeline.element("webrtc"), link.ice_servers, link.epoch, link.on_signal) {
    if (link.local_ip) signalling.keep_to_address(*link.local_ip);
  }

  /// The channels are made before the pipeline plays, so that they are part of the first offer.
  Result<> open_channels_and_play(const PeerLink& link) {
    TRY(pipeline.set_state(GST_STATE_READY), "failed to ready webrtc pipeline for {}", label_of(source));
    for (const Channel label : kEnumValues<Channel>) {
      channel(label) = DataChannel::create(pipeline.element("webrtc"), label, link.on_message);
    }
    if (source) signalling.offer_when_needed();
    TRY(pipeline.set_state(GST_STATE_PLAYING), "failed to start webrtc pipeline for {}", label_of(source));
    return {};
  }

  std::shared_ptr<DataChannel>& channel(Channel label) { return channels.at(std::to_underlying(label)); }

  const std::uint32_t epoch;
  const std::optional<std::string> source;
  const std::shared_ptr<const CameraLink> camera;
  std::array<std::shared_ptr<DataChannel>, kEnumValues<Channel>.size()> channels;
  gst::Pipeline pipeline;
  Signalling signalling;
  std::optional<VideoTrack> video;
  std::optional<AudioPump> audio;
};

WebRtcSession::Started WebRtcSession::start(capture::Sources& sources, const Clock& clock, const Stream& stream,
                                            const PeerLink& link) {
  const Tuning tuning = Tuning::from_env();
  auto pipeline = build(description(tuning, stream.tier, stream.audio != nullptr), stream.source);
  if (!pipeline) return refuse(pipeline.error());

  auto parts = std::make_unique<Parts>(*std::move(pipeline), link, stream.source);
  receive_camera(parts->pipeline.element("webrtc"), link);
  enable_loss_recovery(parts->pipeline.element("webrtc"), tuning.fec_percentage);
  VideoTrack& video = parts->video.emplace(parts->pipeline, clock, tuning, stream.tier);
  if (const auto playing = parts->open_channels_and_play(link); !playing) return refuse(playing.error());

  if (!tuning.test_pattern) {
    if (const auto subscribed = video.subscribe(sources, stream); !subscribed) {
      return refuse(subscribed.error(), stream.source);
    }
  }
  if (stream.audio != nullptr) parts->audio.emplace(parts->pipeline, *stream.audio);
  kLog.info("webrtc session started for {}", stream.source);
  return std::unique_ptr<WebRtcSession>(new WebRtcSession(std::move(parts)));
}

WebRtcSession::Started WebRtcSession::start_lobby(const PeerLink& link) {
  auto pipeline = build(kWebrtcbin, label_of(std::nullopt));
  if (!pipeline) return refuse(pipeline.error());

  auto parts = std::make_unique<Parts>(*std::move(pipeline), link, std::nullopt);
  receive_camera(parts->pipeline.element("webrtc"), link);
  if (const auto playing = parts->open_channels_and_play(link); !playing) return refuse(playing.error());
  parts->signalling.offer_now();
  kLog.info("webrtc lobby session started (channels)");
  return std::unique_ptr<WebRtcSession>(new WebRtcSession(std::move(parts)));
}

WebRtcSession::WebRtcSession(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}

WebRtcSession::~WebRtcSession() {
  const std::string label(label_of(source()));
  const auto camera = parts_->camera;
  parts_.reset();
  // Its camera, if it had one, has stopped with it.
  if (camera) camera->inflow.clear_preview();
  kLog.info("webrtc session stopped for {}", label);
}

std::uint32_t WebRtcSession::epoch() const { return parts_->epoch; }

const std::optional<std::string>& WebRtcSession::source() const { return parts_->source; }

void WebRtcSession::set_remote_answer(const std::string& sdp) {
  if (parts_->signalling.set_remote_answer(sdp)) kLog.debug("webrtc remote answer applied for {}", label_of(source()));
}

void WebRtcSession::add_ice_candidate(const std::string& candidate, std::uint32_t m_line_index) {
  parts_->signalling.add_ice_candidate(candidate, m_line_index);
}

std::optional<std::string> WebRtcSession::local_fingerprint() const { return parts_->signalling.local_fingerprint(); }

bool WebRtcSession::dispatch(const protocol::HostMessage& message, Channel channel, bool hold) {
  const auto& open = parts_->channel(channel);
  return open && open->dispatch(message, hold);
}

std::uint64_t WebRtcSession::buffered_amount(Channel channel) const {
  const auto& open = parts_->channel(channel);
  return open ? open->buffered_amount() : 0;
}

bool WebRtcSession::set_quality(std::optional<capture::PixelSize> viewport, protocol::Tier tier) {
  return parts_->video && parts_->video->set_quality(viewport, tier);
}

std::optional<std::uint32_t> WebRtcSession::estimated_bitrate_bps() const {
  return parts_->video ? parts_->video->estimated_bitrate_bps() : std::nullopt;
}

bool WebRtcSession::media_stalled(Duration threshold) const {
  return parts_->video && parts_->video->stalled(threshold);
}

bool WebRtcSession::source_ended() const { return parts_->video && parts_->video->source_ended(); }

bool WebRtcSession::has_audio_track() const { return parts_->audio.has_value(); }

void WebRtcSession::set_audio_on(bool on) {
  if (parts_->audio) parts_->audio->set_on(on);
}

void warm_up() {
  static std::once_flag once;
  std::call_once(once, [] {
    const auto line = description(Tuning::from_env(), protocol::Tier::balanced, true) + " dtlsdec name=dtls";
    const auto pipeline = build(line, "warm-up");
    if (!kLog.warn_if_failed(pipeline, "screens can't be streamed")) return;
    // A DTLS decoder makes the process's certificate when it is first asked for it.
    glib::take_string(gst::property<gchar*>(pipeline->element("dtls").get(), "pem"));
  });
}

}  // namespace velnor::webrtc
