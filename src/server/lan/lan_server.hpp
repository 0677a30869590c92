#pragma once

#include "base/fsutil.hpp"
#include "net/server/http_server.hpp"

namespace velnor::server {

class Sessions;

/// What a tablet on the local network talks to: the web client's files, the health and pairing endpoints, and the
/// WebSocket that leads to a session. Connections that arrive on a disabled interface are dropped unread.
///
/// It serves from construction until it is destroyed, which must be before `sessions` is.
class LanServer {
 public:
  LanServer(Sessions& sessions, net::Listener listener, const fs::path& client_dir);

  std::uint16_t port() const { return http_.address().port; }

 private:
  net::HttpServer http_;
};

}  // namespace velnor::server
