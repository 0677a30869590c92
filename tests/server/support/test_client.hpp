#pragma once

#include <string>
#include <vector>

#include "hub/devices/authenticator.hpp"
#include "net/support/blocking_socket.hpp"

namespace velnor::testing {

/// The "type" of a host message, and of each of several.
std::string type_of(const json::Value& message);
std::vector<std::string> types_of(const std::vector<json::Value>& messages);

/// A client on a real socket. It reads only when asked to, and a wait for what doesn't come ends the test.
class TestClient {
 public:
  /// `query` follows the "?".
  explicit TestClient(std::uint16_t port, std::string_view query = "");

  /// Sends a text as it stands, or one of `protocol::client`'s messages.
  void send(std::string text) { socket_.send(std::move(text)); }
  template <class Message>
    requires requires { Message::tag; }
  void send(const Message& message) {
    send(json::write(message));
  }

  void send_auth(const hub::AuthRequest& credentials);
  /// Authenticates a client that needs no approval, and reads up to the resume token.
  void log_in(const hub::AuthRequest& credentials);
  /// Selects a source, and waits until it is the viewed one.
  void view(const std::string& source_id);

  json::Value next();
  /// Skips to the next message of that type.
  json::Value expect(std::string_view type);
  /// All that comes before the next message of that type.
  std::vector<json::Value> until(std::string_view type);
  /// All that comes before the answer to a ping, so the session has handled whatever was sent before. What the host
  /// announced by itself may still be on its way.
  std::vector<json::Value> sync();
  /// All that comes before the host closes the connection.
  std::vector<json::Value> until_closed();

  BlockingSocket& socket() { return socket_; }
  /// These are known after `log_in`.
  const hub::AuthRequest& credentials() const { return credentials_; }
  const std::string& client_id() const { return credentials_.client_id; }
  const std::string& resume_token() const { return resume_token_; }

 private:
  BlockingSocket socket_;
  hub::AuthRequest credentials_;
  std::string resume_token_;
};

}  // namespace velnor::testing
