#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/http.hpp"
#include "net/support/certificate.hpp"

namespace velnor::testing {

/// The far side of the host's outgoing connections, on loopback: it answers as it is told and records what it is sent.
///
/// A route is a method and a path, as in "POST /v1/files". On a route without orders it accepts a WebSocket handshake
/// and answers anything else with 404.
class StandIn {
 public:
  struct Request {
    std::string route;
    std::string query;
    net::Headers headers;
    std::string body;

    std::string header(std::string_view name) const {
      return std::string(net::find_header(headers, name).value_or(""));
    }
  };

  /// With a certificate, it speaks TLS.
  explicit StandIn(const std::optional<Certificate>& certificate = std::nullopt);
  ~StandIn();

  std::string origin() const;

  /// A "Content-Length" among the headers is sent even if it is wrong.
  void answer(std::string route, net::Response response);
  void answer(std::string route, int status, std::string body = "");
  /// Takes the request and never answers.
  void stall(std::string route);
  void forget(const std::string& route);

  /// In the order they came; all of them when no route is given.
  std::vector<Request> requests(std::string_view route = "") const;

  /// These act on the newest WebSocket.
  void send(std::string text);
  void hang_up();

  std::size_t open_sockets() const;
  /// The oldest text message not taken yet.
  std::optional<std::string> take_message();
  /// What else arrived on WebSockets: "ping <payload>" and "close".
  std::vector<std::string> control_frames() const;

 private:
  class Server;
  std::unique_ptr<Server> server_;
};

}  // namespace velnor::testing
