#pragma once

#include <memory>
#include <optional>

#include "server/feature.hpp"
#include "server/features/media/adaptive.hpp"
#include "server/features/media/size_watch.hpp"
#include "server/media.hpp"
#include "webrtc/camera/camera_link.hpp"
#include "webrtc/session.hpp"

namespace velnor::server {

/// Owns the session's WebRTC peer: starts and replaces it, carries its signalling, sets its quality, opens its audio
/// and takes in the client's camera.
///
/// There is no peer on the LAN until a source is selected; a relay session has a lobby peer then. Each peer gets the
/// next epoch, and signalling of any other epoch is dropped in both directions.
class MediaFeature final : public Feature, public Media {
 public:
  MediaFeature(Session& session, audio::AudioCapture& audio, webrtc::CameraInflow& camera);

  Task<> admitted() override;
  Task<> view_changed() override;
  Task<> switch_changed(protocol::Resource resource) override;
  Task<> permissions_changed() override { return reconcile_audio_feed(); }
  Task<> release(std::string client_id, bool last_session) override;

  Task<Result<void, protocol::SourceErrorReason>> start(std::string source_id) override;
  Task<> stop() override;
  Task<> ensure_lobby_peer() override;
  Task<> rebuild_media_peer() override;

  std::optional<std::uint32_t> epoch() const override;
  std::optional<std::string> local_fingerprint() const override;
  protocol::host::QualityState quality_state() const override;
  bool dispatch(const protocol::HostMessage& message, protocol::Channel channel, bool hold) override;
  std::size_t buffered_amount(protocol::Channel channel) const override;

 private:
  webrtc::PeerLink next_link();
  bool is_current(std::optional<std::uint32_t> epoch, std::string_view what) const;
  bool is_streaming() const { return peer_ && peer_->source(); }

  Task<> check_health();
  Task<> check_window_size();

  void camera_active(bool on);

  Task<> request_audio(bool enabled);
  Task<> reconcile_audio_feed();

  Task<> set_viewport(protocol::client::Viewport request);
  void take_preset();
  Task<> change_preset();
  Task<> adapt_tier();
  Task<> apply_quality();

  Session& session_;
  audio::AudioCapture& audio_;
  webrtc::CameraInflow& camera_;
  /// Every peer of the session shares it; it names the client once admitted.
  const std::shared_ptr<webrtc::CameraPrincipal> camera_principal_ = std::make_shared<webrtc::CameraPrincipal>();
  Ticker& health_ticker_;
  Ticker& window_ticker_;

  std::unique_ptr<webrtc::WebRtcSession> peer_;
  std::uint32_t last_epoch_ = 0;

  std::optional<capture::PixelSize> viewport_;
  protocol::QualityPreset preset_ = protocol::QualityPreset::adaptive;
  protocol::Tier tier_ = protocol::Tier::balanced;
  adaptive::AdaptiveController controller_ = adaptive::AdaptiveController::from_env();
  SizeWatch window_size_;
  bool audio_wanted_ = false;
};

}  // namespace velnor::server
