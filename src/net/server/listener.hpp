#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "base/unique_fd.hpp"

namespace velnor::net {

/// An IPv4 address in dotted form, and a port.
struct Endpoint {
  std::string ip;
  std::uint16_t port = 0;

  std::string text() const;
};

/// A TCP connection as it was accepted: non-blocking, closed on exec, and with small writes sent at once.
struct Accepted {
  UniqueFd socket;
  Endpoint local;
  Endpoint peer;
};

/// A port that is held and listened on. Connections wait in the system's backlog until an `HttpServer` takes it over.
class Listener {
 public:
  /// Port 0 takes any free port.
  static Result<Listener> bind(const Endpoint& address);

  /// The address that was bound, so never port 0.
  const Endpoint& address() const { return address_; }
  int fd() const { return socket_.get(); }

  /// Never blocks: empty when nobody is waiting.
  Result<std::optional<Accepted>> accept() const;

 private:
  Listener(UniqueFd socket, Endpoint address) : socket_(std::move(socket)), address_(std::move(address)) {}

  UniqueFd socket_;
  Endpoint address_;
};

}  // namespace velnor::net
