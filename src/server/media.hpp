#pragma once

#include "base/async/task.hpp"
#include "protocol/host_messages.hpp"

namespace velnor::server {

/// The session's WebRTC peer, as the rest of the session sees it. The feature that owns the peer implements this and
/// calls `Session::attach`. In a session without one, a source can be selected and controlled, but not watched.
class Media {
 public:
  virtual ~Media() = default;

  /// Starts a peer that streams the source, when there is no peer. On success the source becomes the viewed one.
  virtual Task<Result<void, protocol::SourceErrorReason>> start(std::string source_id) = 0;
  /// Drops the peer, if there is one.
  virtual Task<> stop() = 0;
  /// Gives a relay session that has no peer one that carries only data channels.
  virtual Task<> ensure_lobby_peer() = 0;
  /// Replaces the peer with a new one for the viewed source. It tells the client of a failure itself.
  virtual Task<> rebuild_media_peer() = 0;

  /// The peer's number within the session; empty when there is no peer.
  virtual std::optional<std::uint32_t> epoch() const = 0;
  virtual std::optional<std::string> local_fingerprint() const = 0;
  virtual protocol::host::QualityState quality_state() const = 0;

  /// Sends on the data channel if that is open or, with `hold`, keeps the message until it is. False if it did neither.
  virtual bool dispatch(const protocol::HostMessage& message, protocol::Channel channel, bool hold) = 0;
  /// The bytes that the channel has taken or holds and has not sent yet.
  virtual std::size_t buffered_amount(protocol::Channel channel) const = 0;
};

}  // namespace velnor::server
