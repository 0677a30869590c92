#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "base/subscription.hpp"
#include "protocol/broker.hpp"
#include "server/transport.hpp"

namespace velnor::cloud {

/// Runs a session over a transport, and destroys the transport when the session has ended.
using StartSession = std::function<void(std::unique_ptr<server::Transport>, protocol::IceServers)>;

/// The table of remote peers and their sessions. It outlasts any one connection to the relay: what sessions say while
/// there is none waits here. It belongs to one strand; the sessions may run anywhere, and neither side waits for the
/// other.
class Switchboard {
 public:
  explicit Switchboard(StartSession start_session);

  bool holds(const std::string& peer) const { return lines_.contains(peer); }
  std::set<std::string> peers() const;
  std::size_t size() const { return lines_.size(); }

  /// Starts a session for a peer that has none.
  void open(const std::string& peer, protocol::IceServers ice_servers);
  /// False when the peer has no session.
  bool deliver(const std::string& peer, std::string payload);
  /// Ends the peer's session, if it has one.
  bool close(const std::string& peer);
  void close_all();

  /// The next thing to tell the relay: a session's signal, or that a session has ended by itself.
  std::optional<protocol::HostToBroker> next_envelope();
  /// `wake` runs on a session's thread when `next_envelope` may have more.
  Subscription on_news(std::function<void()> wake) const;

 private:
  struct Line;
  struct Outbox;
  class Transport;

  StartSession start_session_;
  std::shared_ptr<Outbox> outbox_;
  std::map<std::string, std::shared_ptr<Line>> lines_;
};

}  // namespace velnor::cloud
