#pragma once

#include <memory>

#include "net/websocket.hpp"
#include "server/transport.hpp"

namespace velnor::server {

/// A transport over a WebSocket that belongs to `strand`. It reads only a little ahead of the session, so a client that
/// sends too fast is slowed by its own connection. Once destroyed, it takes a few seconds at most to deliver what was
/// sent and say goodbye.
std::unique_ptr<Transport> socket_transport(std::unique_ptr<net::WebSocket> socket, const Strand& strand);

}  // namespace velnor::server
