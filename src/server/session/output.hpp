#pragma once

#include <memory>

#include "server/media.hpp"
#include "server/transport.hpp"

namespace velnor::server {

/// Chooses the way by which each message reaches the client. Nothing here waits: a client that falls too far behind
/// fails the output instead, and that ends the session.
class Output {
 public:
  Output(std::unique_ptr<Transport> transport, bool is_relay) : transport_(std::move(transport)), is_relay_(is_relay) {}

  Transport& transport() const { return *transport_; }
  void replace_transport(std::unique_ptr<Transport> transport) { transport_ = std::move(transport); }

  void send_signal(const protocol::HostMessage& message);

  /// By the data channel when that is open. Until then by the LAN's transport; the relay carries only signalling, so
  /// there the channel holds the message.
  void send_host(Media& media, const protocol::HostMessage& message, protocol::Channel channel);

  bool congested(const Media& media, protocol::Channel channel) const;
  bool failed() const { return failed_; }

 private:
  bool has_room(std::size_t backlog);

  std::unique_ptr<Transport> transport_;
  const bool is_relay_;
  bool failed_ = false;
};

}  // namespace velnor::server
