#pragma once

#include <cstdint>
#include <string>

#include "base/unique_fd.hpp"
#include "net/http.hpp"

namespace velnor::testing {

/// A TCP connection to a loopback port, for saying what no proper client would.
class RawConnection {
 public:
  explicit RawConnection(std::uint16_t port);

  /// False once the server has closed.
  bool send(std::string_view bytes);

  /// The next answer. Its status is 0 if the server closed instead.
  net::Response read_response(bool has_body = true);

 private:
  bool read_more();

  UniqueFd socket_;
  std::string unread_;
};

/// One request on a connection of its own. The request line has no version: "GET /".
net::Response raw_request(std::uint16_t port, std::string_view request_line, const net::Headers& headers = {},
                          std::string_view body = "");

}  // namespace velnor::testing
