#include "server/features/media/media_feature.hpp"

#include "capture/source_id.hpp"
#include "hub/channels.hpp"
#include "hub/ports.hpp"
#include "hub/settings/settings.hpp"
#include "server/log.hpp"
#include "webrtc/quality.hpp"

namespace velnor::server {
namespace {

using namespace protocol::client;
using protocol::QualityPreset;
using protocol::Resource;
using protocol::SourceErrorReason;
using webrtc::WebRtcSession;

constexpr Duration kHealthPeriod = 1s;
constexpr Duration kWindowPeriod = 300ms;
constexpr std::chrono::seconds kStallLimit = 8s;
/// How long a client's camera may say it is on before its silence is worth a line in the log.
constexpr std::chrono::seconds kCameraSilence = 5s;

/// A browser's bars come and go as the user scrolls. That is not worth a new picture size.
bool nearly_equal(capture::PixelSize a, capture::PixelSize b) {
  const auto near = [](std::uint32_t x, std::uint32_t y) { return std::max(x, y) - std::min(x, y) <= 32; };
  return near(a.width, b.width) && near(a.height, b.height);
}

/// While the screen is recorded, the client's picture is kept as it is rather than renegotiated.
bool recording_runs(const hub::Hub& hub) {
  return hub.ports().recording.call(&hub::RecordingControl::recording_status).value_or(std::nullopt).has_value();
}

}  // namespace

MediaFeature::MediaFeature(Session& session, audio::AudioCapture& audio, webrtc::CameraInflow& camera)
    : session_(session),
      audio_(audio),
      camera_(camera),
      health_ticker_(session.every(kHealthPeriod, [this] { return check_health(); })),
      window_ticker_(session.every(kWindowPeriod, [this] { return check_window_size(); })) {
  session.attach(*this);
  session.on<WebrtcAnswer>([this](const WebrtcAnswer& answer) {
    if (is_current(answer.epoch, "answer")) peer_->set_remote_answer(answer.sdp);
  });
  session.on<WebrtcIce>([this](const WebrtcIce& ice) {
    if (is_current(ice.epoch, "ICE")) peer_->add_ice_candidate(ice.candidate, ice.sdp_m_line_index);
  });
  session.on<Viewport>([this](Viewport request) { return set_viewport(request); });
  session.on<RequestAudio>([this](RequestAudio request) { return request_audio(request.enabled); });
  session.on<CameraActive>([this](CameraActive request) { camera_active(request.on); });
  session.watch(session.hub().channels().quality_changed, [this] { return change_preset(); });
  take_preset();
}

Task<> MediaFeature::admitted() {
  camera_principal_->admit(*session_.client_id());
  // The user is about to choose a source.
  session_.host().runtime.post_blocking(webrtc::warm_up);
  // A change while the client waited for approval went unheard.
  if (session_.hub().settings().quality_preset() != preset_) co_await change_preset();
}

Task<> MediaFeature::view_changed() {
  const auto& viewed = session_.viewed();
  controller_.reset();
  window_size_ = {};
  health_ticker_.set_running(viewed.has_value());
  window_ticker_.set_running(viewed && capture::is_window_source(*viewed));
  co_return;
}

Task<> MediaFeature::switch_changed(Resource resource) {
  if (resource != Resource::audio) co_return;
  if (recording_runs(session_.hub())) {
    co_await reconcile_audio_feed();
  } else {
    co_await rebuild_media_peer();
  }
}

Task<> MediaFeature::release(std::string, bool) {
  audio_wanted_ = false;
  co_return;
}

// The peer's life.

Task<Result<void, SourceErrorReason>> MediaFeature::start(std::string source_id) {
  const webrtc::Stream stream{.client_id = session_.client_id(),
                              .source = std::move(source_id),
                              .viewport = viewport_,
                              .tier = tier_,
                              .audio = session_.permits_quiet(Resource::audio) ? &audio_ : nullptr};
  const webrtc::PeerLink link = next_link();
  auto started = co_await session_.offload(
      [&] { return WebRtcSession::start(session_.host().sources, session_.hub().clock(), stream, link); });
  if (!started) co_return std::unexpected(started.error());
  peer_ = *std::move(started);
  peer_->set_audio_on(audio_wanted_ && session_.permits_quiet(Resource::audio));
  co_return std::in_place;
}

Task<> MediaFeature::stop() {
  if (peer_) co_await session_.offload([this] { peer_.reset(); });
}

Task<> MediaFeature::ensure_lobby_peer() {
  if (peer_ || !session_.is_relay()) co_return;
  auto started = co_await session_.offload([link = next_link()] { return WebRtcSession::start_lobby(link); });
  if (started) {
    peer_ = *std::move(started);
  } else {
    kServerLog.warn("lobby peer rebuild failed: {}", log_name(started.error()));
  }
}

Task<> MediaFeature::rebuild_media_peer() {
  const auto source_id = session_.viewed();
  if (!source_id) co_return;
  co_await stop();
  if (const auto started = co_await start(*source_id); !started) {
    kServerLog.debug("media rebuild for {} failed: {}", *source_id, log_name(started.error()));
    co_await ensure_lobby_peer();
    session_.send(protocol::host::SourceError{started.error(), source_id});
  }
}

webrtc::PeerLink MediaFeature::next_link() {
  const std::uint32_t own = ++last_epoch_;
  return {
      .epoch = own,
      .ice_servers = session_.route().ice,
      .local_ip = session_.route().local_ip,
      .on_signal =
          [this, own, mailer = session_.mailer()](protocol::HostMessage signal) {
            mailer.post([this, own, signal = std::move(signal)] {
              if (epoch() == own) session_.send_signal(signal);
            });
          },
      .on_message = [mailer =
                         session_.mailer()](protocol::ClientMessage message) { mailer.deliver(std::move(message)); },
      .camera = std::make_shared<webrtc::CameraLink>(session_.hub(), camera_principal_, camera_),
  };
}

bool MediaFeature::is_current(std::optional<std::uint32_t> epoch, std::string_view what) const {
  if (!peer_) return false;
  if (!epoch || *epoch == peer_->epoch()) return true;
  kServerLog.debug("dropping stale webrtc {} (epoch Some({}), current {})", what, *epoch, peer_->epoch());
  return false;
}

Task<> MediaFeature::check_health() {
  co_await adapt_tier();
  co_await reconcile_audio_feed();
  if (!is_streaming()) co_return;
  if (peer_->source_ended()) {
    co_await session_.lose_source(SourceErrorReason::unavailable);
  } else if (peer_->media_stalled(kStallLimit)) {
    kServerLog.warn("no media from {} after {}s; surfacing source-error", *peer_->source(), kStallLimit.count());
    co_await session_.lose_source(SourceErrorReason::capture_failed);
  }
}

Task<> MediaFeature::check_window_size() {
  if (recording_runs(session_.hub())) co_return;
  const auto bounds =
      co_await session_.offload([this] { return session_.host().geometry.window_capture_rect(*session_.viewed()); });
  if (!bounds || !window_size_.settled_anew(*bounds)) co_return;
  controller_.reset();
  co_await rebuild_media_peer();
  session_.hub().channels().sources_changed.send();
}

// The client's camera. Whether its frames reach this computer is decided for each by the camera principal.

void MediaFeature::camera_active(bool on) {
  if (on) session_.ask_permission(Resource::camera);
  kServerLog.info("client camera {}", on ? "on" : "off");
  if (on) camera_.expect_frames(kCameraSilence);
}

// Audio.

Task<> MediaFeature::request_audio(bool enabled) {
  audio_wanted_ = enabled;
  if (enabled) session_.ask_permission(Resource::audio);
  co_await reconcile_audio_feed();
  kServerLog.debug("client audio request: {}", enabled ? "on" : "off");
}

Task<> MediaFeature::reconcile_audio_feed() {
  if (!is_streaming()) co_return;
  const bool on = audio_wanted_ && session_.permits_quiet(Resource::audio);
  // A peer that started before audio was allowed has no track to carry it.
  if (on && !peer_->has_audio_track() && !recording_runs(session_.hub())) co_return co_await rebuild_media_peer();
  peer_->set_audio_on(on);
}

// Quality.

Task<> MediaFeature::set_viewport(Viewport request) {
  const capture::PixelSize size{std::max(request.width, 1u), std::max(request.height, 1u)};
  if (const auto before = std::exchange(viewport_, size); before && nearly_equal(*before, size)) co_return;
  co_await apply_quality();
}

void MediaFeature::take_preset() {
  preset_ = session_.hub().settings().quality_preset();
  if (preset_ != QualityPreset::adaptive) tier_ = protocol::tier_of(preset_);
}

Task<> MediaFeature::change_preset() {
  take_preset();
  // A recording keeps the picture that it started with: the new tier waits for the next change.
  if (recording_runs(session_.hub())) {
    controller_.reset();
  } else {
    co_await apply_quality();
  }
  session_.send(quality_state());
}

Task<> MediaFeature::adapt_tier() {
  if (!peer_ || preset_ != QualityPreset::adaptive || recording_runs(session_.hub())) co_return;
  const auto estimate = peer_->estimated_bitrate_bps();
  if (!estimate) co_return;
  controller_.observe(*estimate / 1000);
  const auto tier = controller_.decide(tier_);
  if (!tier) co_return;
  tier_ = *tier;
  kServerLog.info("adaptive quality -> {} (est {} kbps)", webrtc::profile_of(tier_).name, *estimate / 1000);
  co_await apply_quality();
  session_.send(quality_state());
}

Task<> MediaFeature::apply_quality() {
  controller_.reset();
  if (is_streaming() && co_await session_.offload([this] { return peer_->set_quality(viewport_, tier_); })) co_return;
  co_await rebuild_media_peer();
}

// What the rest of the session asks.

std::optional<std::uint32_t> MediaFeature::epoch() const {
  return peer_ ? std::optional(peer_->epoch()) : std::nullopt;
}

std::optional<std::string> MediaFeature::local_fingerprint() const {
  return peer_ ? peer_->local_fingerprint() : std::nullopt;
}

protocol::host::QualityState MediaFeature::quality_state() const {
  return {.preset = preset_, .effective_tier = tier_, .adaptive = preset_ == QualityPreset::adaptive};
}

bool MediaFeature::dispatch(const protocol::HostMessage& message, protocol::Channel channel, bool hold) {
  return peer_ && peer_->dispatch(message, channel, hold);
}

std::size_t MediaFeature::buffered_amount(protocol::Channel channel) const {
  return peer_ ? peer_->buffered_amount(channel) : 0;
}

}  // namespace velnor::server
