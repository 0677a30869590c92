#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/clock.hpp"
#include "base/result.hpp"
#include "capture/frame.hpp"
#include "protocol/broker.hpp"
#include "protocol/client_messages.hpp"
#include "protocol/host_messages.hpp"

namespace velnor::audio {
class AudioCapture;
}
namespace velnor::capture {
class Sources;
}

namespace velnor::webrtc {

struct CameraLink;

/// What ties a peer to its client's session. The callbacks run on GStreamer's threads, until the peer is destroyed.
struct PeerLink {
  /// Stamped on offers and candidates, so that both sides can tell them from those of an earlier peer.
  std::uint32_t epoch = 0;
  protocol::IceServers ice_servers;
  /// The host's address that a LAN client connected to.
  std::optional<std::string> local_ip;
  std::function<void(protocol::HostMessage)> on_signal;
  std::function<void(protocol::ClientMessage)> on_message;
  /// Where the client's camera goes, if it sends one. Null offers it no place to send it.
  std::shared_ptr<const CameraLink> camera;
};

/// What a peer streams.
struct Stream {
  std::optional<std::string> client_id;
  std::string source;
  std::optional<capture::PixelSize> viewport;
  protocol::Tier tier = protocol::Tier::balanced;
  /// Null leaves the audio track out, for the peer's whole life.
  audio::AudioCapture* audio = nullptr;
};

/// A client's WebRTC peer: four data channels and, unless it is a lobby, one source as H.264 and perhaps system audio
/// as Opus. What goes wrong once it runs is only logged.
///
/// One thread at a time may use it. Starting it, `set_quality` and destroying it wait for other threads.
class WebRtcSession {
 public:
  using Started = Result<std::unique_ptr<WebRtcSession>, protocol::SourceErrorReason>;

  /// The offer follows once the first frame is encoded.
  static Started start(capture::Sources& sources, const Clock& clock, const Stream& stream, const PeerLink& link);

  /// A peer with no media, over which a remote client talks before it has chosen a source.
  static Started start_lobby(const PeerLink& link);

  ~WebRtcSession();

  std::uint32_t epoch() const;
  /// Empty for a lobby.
  const std::optional<std::string>& source() const;

  void set_remote_answer(const std::string& sdp);
  void add_ice_candidate(const std::string& candidate, std::uint32_t m_line_index);
  /// Of the DTLS certificate. Empty before the first offer.
  std::optional<std::string> local_fingerprint() const;

  /// Sends the message if the channel is open. If not, `hold` keeps it until then. Returns whether either happened.
  bool dispatch(const protocol::HostMessage& message, protocol::Channel channel, bool hold);
  std::uint64_t buffered_amount(protocol::Channel channel) const;

  /// Changes size, frame rate and bitrate without a new offer. False, with nothing changed, unless a capture feeds it.
  bool set_quality(std::optional<capture::PixelSize> viewport, protocol::Tier tier);
  /// Empty for a lobby, before negotiation, and when adaptation is turned off.
  std::optional<std::uint32_t> estimated_bitrate_bps() const;

  /// Whether the source has had this long, and has yet to deliver its first frame.
  bool media_stalled(Duration threshold) const;
  /// Whether the source is gone.
  bool source_ended() const;

  bool has_audio_track() const;
  /// While off, as it is at first, the track carries silence.
  void set_audio_on(bool on);

 private:
  struct Parts;
  explicit WebRtcSession(std::unique_ptr<Parts> parts);

  std::unique_ptr<Parts> parts_;
};

/// Does ahead of time what makes a process's first peer slow: loading the plugins and making the DTLS certificate. Only
/// the first call does anything.
void warm_up();

}  // namespace velnor::webrtc
