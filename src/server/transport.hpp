#pragma once

#include <functional>
#include <optional>
#include <string>

namespace velnor::server {

/// With this much waiting to leave, a way to the client counts as congested.
inline constexpr std::size_t kCongestedBytes = 512 << 10;

/// How texts travel between a session and its client without a peer: over the LAN's WebSocket or through the relay.
///
/// The session calls it from its own strand, and no call waits. Destroying it is the last thing that a session does:
/// what was sent should still be delivered, and then the far side learns that the session is over.
class Transport {
 public:
  virtual ~Transport() = default;

  /// Called once, first. From then on call `wake`, on any thread, when a text has arrived, when the transport has
  /// ended, and when the backlog has fallen below `kCongestedBytes`. It stays safe to call after the session has gone.
  virtual void set_waker(std::function<void()> wake) = 0;

  virtual std::optional<std::string> try_receive() = 0;

  /// Whether the far side has gone and all that it sent has been received.
  virtual bool ended() const = 0;

  /// False ends the session.
  virtual bool send(std::string text) = 0;

  /// The bytes that were sent and have not left yet.
  virtual std::size_t backlog() const = 0;
};

}  // namespace velnor::server
