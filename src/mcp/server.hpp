#pragma once

#include <atomic>
#include <span>
#include <string>
#include <string_view>

#include "base/clock.hpp"
#include "base/json.hpp"
#include "hub/hub.hpp"
#include "mcp/tools.hpp"
#include "net/server/request.hpp"

namespace velnor::mcp {

/// The revisions of the protocol that this server speaks, newest first.
std::span<const std::string_view> protocol_versions();
/// The client's, when this server speaks it; else the newest.
std::string_view negotiate_version(std::string_view requested);

/// JSON-RPC 2.0 at `/mcp`, as the Streamable HTTP transport carries it: one message a POST, answered with JSON. Each
/// agent conversation is an agent session of the hub, named by the "Mcp-Session-Id" header. The caller has checked
/// the bearer token. The handlers block.
class McpServer {
 public:
  /// Longer than the operator's 300 s to answer a prompt.
  static constexpr Duration kPermissionWait = 310s;

  McpServer(hub::Hub hub, Toolbox tools) : hub_(std::move(hub)), tools_(std::move(tools)) {}

  net::Response post(const net::Request& request, const std::string& client_id);
  /// Ends the waits for the operator, as the program is quitting.
  void stop() { stopping_ = true; }
  /// Ends the session.
  net::Response remove(const net::Request& request, const std::string& client_id);

  /// The tools that an agent is offered now, as the "tools" of a listing.
  json::Array list_tools() const;
  /// "isError" for a tool's failure; none for a tool that isn't offered.
  std::optional<json::Value> call_tool(const Caller& caller, std::string_view name, const json::Value& arguments);

 private:
  json::Value initialize(const json::Value& params, const std::string& session_id) const;
  /// Waits for the operator if it must.
  std::optional<std::string> refusal(const Caller& caller, hub::Resource resource);

  hub::Hub hub_;
  const Toolbox tools_;
  std::atomic<bool> stopping_ = false;
};

}  // namespace velnor::mcp
