#pragma once

#include <functional>
#include <memory>
#include <set>
#include <variant>

#include "base/async/mailbox.hpp"
#include "base/broadcast.hpp"
#include "cloud/relay/switchboard.hpp"
#include "net/websocket.hpp"

namespace velnor::cloud {

/// One open socket to the relay: it connects the socket to the switchboard and keeps it alive. It runs on the
/// switchboard's strand.
class BrokerConnection {
 public:
  class Owner {
   public:
    /// Asked at the start and after each change of the settings.
    virtual bool is_still_wanted() = 0;
    /// The relay accepted the host. Returns whether that ended an outage, in which peers may have left unannounced.
    virtual bool registered() = 0;

   protected:
    ~Owner() = default;
  };

  BrokerConnection(std::unique_ptr<net::WebSocket> socket, Switchboard& switchboard, Clock& clock, Owner& owner);
  ~BrokerConnection();

  /// Succeeds when the connection was closed because it is no longer wanted.
  Task<Result<>> serve(const Broadcast<>& settings_changed);

 private:
  enum class Notice { settings_changed, session_news, keepalive_due, prune_due };
  /// An error is the end of the socket.
  using Event = std::variant<Notice, std::string, Error>;

  static Task<> read_all(std::shared_ptr<net::WebSocket> socket, Mailbox<Event> events);
  std::function<void()> notifier(Notice notice) const;

  Task<> handle(std::string text);
  void on_registered(const protocol::broker::Registered& registered);
  void on_peer_joined(protocol::broker::PeerJoined joined);
  Task<Result<>> forward_session_news();
  Task<Result<>> keep_alive();
  Task<> prune();

  Task<bool> send_envelope(protocol::HostToBroker envelope);
  Task<bool> in_time(Task<Result<>> write);

  const std::shared_ptr<net::WebSocket> socket_;
  Switchboard& switchboard_;
  Clock& clock_;
  Owner& owner_;
  const Mailbox<Event> events_;
  std::optional<std::string> stun_url_;
  /// Peers from before an outage that the relay has yet to announce again.
  std::set<std::string> unconfirmed_;
  Subscription keepalive_timer_;
  Subscription prune_timer_;
};

}  // namespace velnor::cloud
