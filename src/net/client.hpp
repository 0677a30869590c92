#pragma once

#include <memory>
#include <string>

#include "base/async/task.hpp"
#include "net/http.hpp"
#include "net/websocket.hpp"

/// Outgoing connections. Each call opens its own. Over TLS, the certificate must name the host and lead to one of the
/// system's roots (OpenSSL's `SSL_CERT_FILE` and `SSL_CERT_DIR` say where they are). No error repeats a header's value.
namespace velnor::net {

struct ClientRequest {
  std::string method = "GET";
  std::string url;
  Headers headers = {};
  std::string body = {};

  /// For all of it, from looking up the host to the answer's last byte.
  Duration time_limit = 30s;
  std::size_t max_response_bytes = 16 << 20;
  /// Takes an answer whose body is cut short or too long as one with an empty body, not as a failure.
  bool status_suffices = false;
  /// For downloads: the next address gets a bare GET, so the headers stay with the host they were meant for. A redirect
  /// that leaves TLS fails.
  bool follow_redirects = false;
};

/// An answer of any status is a success. When time runs out, the error's code is `std::errc::timed_out`.
Task<Result<Response>> fetch(Clock& clock, ClientRequest request);

/// `fetch` for a thread that may block.
Result<Response> fetch_blocking(ClientRequest request);

/// Opens a "ws" or "wss" URL. The time limit covers the handshake only.
Task<Result<std::unique_ptr<WebSocket>>> connect_websocket(Clock& clock, std::string url, Headers headers = {},
                                                           Duration time_limit = 30s);

}  // namespace velnor::net
