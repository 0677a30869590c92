#pragma once

#include <atomic>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/clock.hpp"
#include "base/json.hpp"
#include "hub/hub.hpp"
#include "mcp/seats.hpp"
#include "mcp/tools.hpp"
#include "net/server/request.hpp"

namespace velnor::mcp {

/// The revisions of the protocol that this server speaks, newest first.
std::span<const std::string_view> protocol_versions();
/// The client's, when this server speaks it; else the newest.
std::string_view negotiate_version(std::string_view requested);

/// JSON-RPC 2.0 at `/mcp`, as the Streamable HTTP transport carries it: one message a POST, answered with JSON. Each
/// agent conversation is an agent session of the hub, named by the "Mcp-Session-Id" header. The caller has checked
/// the bearer token. The handlers block, but never for the operator: a tool call that needs an answer from Settings
/// comes back as `Waiting`, which the caller holds, with no thread, until `permission_answer` gives one.
class McpServer {
 public:
  /// Longer than the operator's 300 s to answer a prompt.
  static constexpr Duration kPermissionWait = 310s;
  /// Tool calls that may wait for the operator at once, for one app and in all.
  static constexpr int kMostWaitingPerApp = 4;
  static constexpr int kMostWaiting = 16;

  /// A tool call that waits for the operator's answers about `resources` before it runs.
  struct Waiting {
    Caller caller;
    std::string tool;
    json::Value arguments;
    json::Value id;
    std::vector<hub::Resource> resources;
    Instant started;
    Instant deadline;
    Seats::Seat seat;
  };
  using Answer = std::variant<net::Response, Waiting>;

  McpServer(hub::Hub hub, Toolbox tools) : hub_(std::move(hub)), tools_(std::move(tools)) {}

  Answer post(const net::Request& request, const std::string& client_id);
  /// Whether the waiting call may run; none while the operator hasn't answered. It doesn't wait.
  std::optional<bool> permission_answer(const Waiting& waiting);
  /// Runs the waiting call, or answers that its permission was refused.
  net::Response finish_call(Waiting waiting, bool allowed);
  /// Ends the waits for the operator, as the program is quitting.
  void stop() { stopping_ = true; }
  /// Ends the session.
  net::Response remove(const net::Request& request, const std::string& client_id);

  /// The tools that an agent is offered now, as the "tools" of a listing.
  json::Array list_tools() const;

 private:
  /// "isError" for a tool's failure, or the call's wait for the operator; none for a tool that isn't offered.
  std::variant<std::optional<json::Value>, Waiting> call_tool(const Caller& caller, std::string_view name,
                                                              const json::Value& arguments, const json::Value& id);
  /// Runs the call and writes it in the audit log.
  json::Value run_tool(const Caller& caller, std::string_view name, const json::Value& arguments, Instant started,
                       std::optional<std::string> refused);
  json::Value initialize(const json::Value& params, const std::string& session_id) const;

  hub::Hub hub_;
  const Toolbox tools_;
  std::atomic<bool> stopping_ = false;
  Seats waiting_{kMostWaitingPerApp, kMostWaiting};
};

}  // namespace velnor::mcp
