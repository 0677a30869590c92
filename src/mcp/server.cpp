#include "mcp/server.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/logging.hpp"
#include "base/version.hpp"
#include "hub/agents/oauth.hpp"
#include "hub/agents/sessions.hpp"
#include "hub/permissions/permissions.hpp"
#include "hub/revocation.hpp"
#include "hub/settings/settings.hpp"
#include "mcp/catalog.hpp"

namespace velnor::mcp {
namespace {

constexpr logging::Logger kLog{"velnor::mcp"};
constexpr logging::Logger kAudit{"velnor::mcp::audit"};

constexpr std::string_view kVersions[] = {"2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05", "2024-10-07"};

constexpr std::string_view kSessionHeader = "Mcp-Session-Id";

enum ErrorCode { kParseError = -32700, kInvalidRequest = -32600, kMethodNotFound = -32601, kInvalidParams = -32602 };

json::Value rpc_error(const json::Value& id, int code, std::string message) {
  return json::Object{
      {"jsonrpc", "2.0"}, {"id", id}, {"error", json::Object{{"code", code}, {"message", std::move(message)}}}};
}

json::Value rpc_result(const json::Value& id, json::Value result) {
  return json::Object{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

net::Response answer(int status, const json::Value& message, std::optional<std::string> session_id = {}) {
  net::Response response{status, {{"Content-Type", "application/json"}}, json::write(message)};
  if (session_id) response.headers.emplace_back(kSessionHeader, *session_id);
  return response;
}

json::Value to_json(const ToolResult& result) {
  json::Object object{{"content", result.content}, {"isError", result.is_error}};
  if (result.structured) object.emplace("structuredContent", *result.structured);
  return object;
}

const std::string* text_member(const json::Value& value, std::string_view key) {
  return value[key].get_if<std::string>();
}

std::string refusal(hub::Resource resource) {
  return fmt::format("Permission denied: {} is not allowed for this agent", hub::label_of(resource));
}

/// Of what a call needs, the first that the agent may not have, with why: one that is refused comes before one that
/// the operator may still be asked for. None when the agent may have all.
std::optional<std::pair<hub::Resource, hub::EffectivePermission>> first_missing(const hub::Permissions& permissions,
                                                                                const hub::AgentCaller& agent,
                                                                                std::span<const hub::Resource> needs) {
  std::optional<std::pair<hub::Resource, hub::EffectivePermission>> asked;
  for (const hub::Resource resource : needs) {
    const auto decision = permissions.resolve_agent_permission(agent, resource);
    if (decision == hub::EffectivePermission::allowed) continue;
    if (decision != hub::EffectivePermission::ask) return std::pair(resource, decision);
    if (!asked) asked.emplace(resource, decision);
  }
  return asked;
}

}  // namespace

std::span<const std::string_view> protocol_versions() { return kVersions; }

std::string_view negotiate_version(std::string_view requested) {
  const auto* found = std::ranges::find(kVersions, requested);
  return found == std::end(kVersions) ? kVersions[0] : *found;
}

json::Value McpServer::initialize(const json::Value& params, const std::string& session_id) const {
  const std::string* requested = text_member(params, "protocolVersion");
  kLog.info("agent session opened session={}", session_id);
  return json::Object{
      {"protocolVersion", std::string(negotiate_version(requested ? *requested : ""))},
      {"capabilities", json::Object{{"tools", json::Object{{"listChanged", false}}}}},
      {"serverInfo", json::Object{{"name", "velnor"}, {"title", "Velnor"}, {"version", std::string(version())}}},
      {"instructions",
       "Velnor is the desktop host of this computer. Its tools take screenshots, read accessibility trees, open web "
       "clients, record the screen, run commands and share captures, each as the operator allows. Captures are "
       "stored in the host's library and named by velnor://capture/<id> resources."},
  };
}

json::Array McpServer::list_tools() const {
  const auto disabled = hub_.settings().mcp_disabled_tools();
  const auto experiments = hub_.settings().experiments();
  json::Array listed;
  for (const ToolGroup& group : tool_groups()) {
    for (const ToolInfo& tool : group.tools) {
      if (!tools_.contains(tool.name) || !is_offered(tool, disabled, experiments)) continue;
      listed.push_back(json::Object{
          {"name", std::string(tool.name)},
          {"title", std::string(tool.title)},
          {"description", std::string(tool.description)},
          {"inputSchema", json::read<json::Value>(tool.input_schema).value_or(json::Object{{"type", "object"}})},
      });
    }
  }
  return listed;
}

std::variant<std::optional<json::Value>, McpServer::Waiting> McpServer::call_tool(const Caller& caller,
                                                                                  std::string_view name,
                                                                                  const json::Value& arguments,
                                                                                  const json::Value& id) {
  const ToolInfo* tool = find_tool(name);
  const auto spec = tools_.find(name);
  if (!tool || spec == tools_.end() ||
      !is_offered(*tool, hub_.settings().mcp_disabled_tools(), hub_.settings().experiments())) {
    return std::nullopt;
  }
  hub_.oauth().record_oauth_tool_call(caller.client_id);
  const Instant started = hub_.clock().now();
  auto needs = spec->second.needs ? spec->second.needs(arguments) : std::vector<hub::Resource>{};
  const hub::AgentCaller agent{caller.client_id, caller.session_id};
  auto& permissions = hub_.permissions();
  const auto missing = first_missing(permissions, agent, needs);
  if (!missing) return run_tool(caller, name, arguments, started, std::nullopt);
  if (missing->second != hub::EffectivePermission::ask || stopping_) {
    return run_tool(caller, name, arguments, started, refusal(missing->first));
  }
  auto seat = waiting_.take(caller.client_id);
  if (!seat) {
    return run_tool(caller, name, arguments, started,
                    fmt::format("Permission denied: other calls of this agent wait for the operator's answer about "
                                "{}; call again once it is given",
                                hub::label_of(missing->first)));
  }
  // Each open question is put to the operator at once.
  bool permitted = true;
  for (const hub::Resource resource : needs) permitted = permissions.permits_agent_about(agent, resource) && permitted;
  if (permitted) return run_tool(caller, name, arguments, started, std::nullopt);
  return Waiting{.caller = caller,
                 .tool = std::string(name),
                 .arguments = arguments,
                 .id = id,
                 .resources = std::move(needs),
                 .started = started,
                 .deadline = started + kPermissionWait,
                 .seat = std::move(seat)};
}

std::optional<bool> McpServer::permission_answer(const Waiting& waiting) {
  const auto missing =
      first_missing(hub_.permissions(), {waiting.caller.client_id, waiting.caller.session_id}, waiting.resources);
  if (!missing) return true;
  if (missing->second != hub::EffectivePermission::ask || hub_.clock().now() >= waiting.deadline || stopping_) {
    return false;
  }
  return std::nullopt;
}

net::Response McpServer::finish_call(Waiting waiting, bool allowed) {
  std::optional<std::string> refused;
  if (!allowed) {
    const auto missing =
        first_missing(hub_.permissions(), {waiting.caller.client_id, waiting.caller.session_id}, waiting.resources);
    refused = refusal(missing ? missing->first : waiting.resources.front());
  }
  return answer(200, rpc_result(waiting.id, run_tool(waiting.caller, waiting.tool, waiting.arguments, waiting.started,
                                                     std::move(refused))));
}

json::Value McpServer::run_tool(const Caller& caller, std::string_view name, const json::Value& arguments,
                                Instant started, std::optional<std::string> refused) {
  const auto spec = tools_.find(name);
  const ToolResult result =
      refused || spec == tools_.end() ? tool_error(refused.value_or("")) : spec->second.run(caller, arguments);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(hub_.clock().now() - started);
  kAudit.info("tool call app={} session={} tool={} outcome={} ms={}", caller.client_id, caller.session_id, name,
              result.is_error ? "error" : "ok", took.count());
  return to_json(result);
}

McpServer::Answer McpServer::post(const net::Request& request, const std::string& client_id) {
  if (!request.has_json_body()) return net::text_response(415, "Expected a body of type application/json");
  const auto message = json::read<json::Value>(request.body);
  if (!message) return answer(400, rpc_error(nullptr, kParseError, "Parse error"));
  if (!message->get_if<json::Object>()) {
    return answer(400, rpc_error(nullptr, kInvalidRequest, "Expected one JSON-RPC message"));
  }
  const json::Value& id = (*message)["id"];
  const std::string* method = text_member(*message, "method");
  if ((*message)["jsonrpc"] != json::Value("2.0"))
    return answer(400, rpc_error(id, kInvalidRequest, "Not JSON-RPC 2.0"));

  if (method && *method == "initialize") {
    if (id.is_null()) return answer(400, rpc_error(id, kInvalidRequest, "initialize needs an id"));
    const std::string session_id = hub_.agent_sessions().open_agent_session(client_id);
    return answer(200, rpc_result(id, initialize((*message)["params"], session_id)), session_id);
  }

  const auto session_id = net::find_header(request.headers, kSessionHeader);
  if (!session_id) return answer(400, rpc_error(id, kInvalidRequest, "Missing Mcp-Session-Id; initialize first"));
  const std::string session(*session_id);
  if (!hub_.agent_sessions().touch_agent_session(session, client_id)) {
    return answer(404, rpc_error(id, kInvalidRequest, "Session not found; initialize again"));
  }
  if (const auto version = net::find_header(request.headers, "MCP-Protocol-Version")) {
    if (std::ranges::find(kVersions, *version) == std::end(kVersions)) {
      return answer(400, rpc_error(id, kInvalidRequest, fmt::format("Unsupported protocol version {}", *version)));
    }
  }
  // Notifications and the client's answers need no reply.
  if (!method || id.is_null()) return net::Response{202};

  const json::Value& params = (*message)["params"];
  if (*method == "ping") return answer(200, rpc_result(id, json::Object{}));
  if (*method == "tools/list") return answer(200, rpc_result(id, json::Object{{"tools", list_tools()}}));
  if (*method == "tools/call") {
    const std::string* name = text_member(params, "name");
    if (!name) return answer(200, rpc_error(id, kInvalidParams, "tools/call needs a name"));
    const auto owner = hub_.oauth().oauth_client(client_id);
    const Caller caller{client_id, session, owner ? owner->client_name : "Unknown app"};
    auto called = call_tool(caller, *name, params["arguments"], id);
    if (auto* waiting = std::get_if<Waiting>(&called)) return std::move(*waiting);
    auto& result = std::get<std::optional<json::Value>>(called);
    if (!result) return answer(200, rpc_error(id, kInvalidParams, fmt::format("Unknown tool: {}", *name)));
    return answer(200, rpc_result(id, *std::move(result)));
  }
  return answer(200, rpc_error(id, kMethodNotFound, fmt::format("Method not found: {}", *method)));
}

net::Response McpServer::remove(const net::Request& request, const std::string& client_id) {
  const auto session_id = net::find_header(request.headers, kSessionHeader);
  if (!session_id) return net::text_response(400, "Missing Mcp-Session-Id");
  const std::string session(*session_id);
  if (hub_.agent_sessions().agent_session_owner(session) != client_id)
    return net::text_response(404, "No such session");
  hub_.revocation().end_agent_session(session);
  kLog.info("agent session ended by its agent session={}", session);
  return {204};
}

}  // namespace velnor::mcp
