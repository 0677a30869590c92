#pragma once

#include <memory>

#include "base/fsutil.hpp"
#include "hub/hub.hpp"
#include "mcp/authorization.hpp"
#include "mcp/feeds.hpp"
#include "mcp/server.hpp"
#include "net/server/http_server.hpp"

namespace velnor::mcp {

/// The port when no session port could be bound; otherwise the session port plus one.
constexpr std::uint16_t kDefaultControlPort = 36401;

/// What the agents' handlers share.
struct McpState {
  McpState(hub::Hub shared, watch::WatchHub& watch_hub, poll::PollHub& poll_hub, std::string url, Toolbox tools)
      : hub(shared),
        watchers(watch_hub),
        polls(poll_hub),
        authorization(shared, std::move(url)),
        server(shared, std::move(tools)) {}

  hub::Hub hub;
  watch::WatchHub& watchers;
  poll::PollHub& polls;
  Authorization authorization;
  McpServer server;
};

/// The loopback listener for local agents: OAuth, `/mcp`, and the `/watch` and `/poll` feeds. It refuses every
/// request that doesn't name it as the loopback address with its port, or that a foreign page sent, before reading
/// anything else of it.
class ControlServer {
 public:
  /// Takes the port, or any free one when it is taken, and writes the connection file for it.
  static Result<std::unique_ptr<ControlServer>> start(Runtime& runtime, hub::Hub hub, watch::WatchHub& watchers,
                                                      poll::PollHub& polls, Toolbox tools,
                                                      const fs::path& connection_file, std::uint16_t port);

  /// Answers those that wait for the operator at once, so that the connections can end.
  ~ControlServer();

  const std::string& url() const { return state_->authorization.base_url(); }

 private:
  ControlServer(std::shared_ptr<McpState> state, std::unique_ptr<net::HttpServer> http)
      : state_(std::move(state)), http_(std::move(http)) {}

  std::shared_ptr<McpState> state_;
  std::unique_ptr<net::HttpServer> http_;
};

/// The routes, for a listener on `port`.
net::Router control_router(Runtime& runtime, std::shared_ptr<McpState> state, std::uint16_t port);

}  // namespace velnor::mcp
