#include "mcp/tools/clients.hpp"

#include <fmt/format.h>

#include <future>

#include "hub/agents/requests.hpp"

namespace velnor::mcp {
namespace {

/// Longer than the operator's 300 s to answer.
constexpr auto kLongestWait = 320s;

struct MonitorArguments {
  std::optional<double> width;
  std::optional<double> height;
  JSON_FIELDS_SNAKE(width, height)
};

struct OpenArguments {
  std::optional<std::string> source_id;
  std::optional<std::string> interface_id;
  std::optional<std::string> mode;
  std::optional<MonitorArguments> virtual_monitor;
  JSON_FIELDS_SNAKE(source_id, interface_id, mode, virtual_monitor)
};

struct Opened {
  std::string url;
  std::string client_id;
  std::optional<std::string> source_id;
  std::optional<hub::AgentClientMode> mode;
  std::int64_t expires_at_ms = 0;
  hub::AgentAdmission admission{};
  JSON_FIELDS_SNAKE(url, client_id, source_id, mode, expires_at_ms, admission)
};

ToolResult open_client(const hub::Hub& hub, const Caller& caller, const json::Value& arguments) {
  const auto args = read_arguments<OpenArguments>(arguments);
  if (!args) return tool_error(fmt::format("invalid arguments: {}", args.error()));
  hub::AgentConnectionOptions options{args->source_id, args->interface_id, args->mode, std::nullopt};
  if (args->virtual_monitor) options.virtual_monitor = {args->virtual_monitor->width, args->virtual_monitor->height};

  auto outcome = std::make_shared<std::promise<hub::AgentConnectOutcome>>();
  auto answered = outcome->get_future();
  const Subscription request = hub.agent_requests().request_agent_client_connection(
      caller.client_id, options, [outcome](hub::AgentConnectOutcome result) { outcome->set_value(std::move(result)); });
  if (answered.wait_for(kLongestWait) != std::future_status::ready) return tool_error("no answer from the operator");
  const hub::AgentConnectOutcome result = answered.get();
  if (!result) return tool_error(std::string(hub::message_of(result.error())));
  const Opened opened{hub.agent_requests().agent_launch_url(*result),
                      result->client_id,
                      result->source_id,
                      result->mode,
                      result->expires_at_ms,
                      result->admission};
  return tool_value(json::read<json::Value>(json::write(opened)).value_or(nullptr));
}

}  // namespace

void add_client_tools(Toolbox& tools, const hub::Hub& hub) {
  tools.emplace("list_client_options", ToolSpec{[hub](const Caller& caller, const json::Value&) {
                  return tool_value(hub.agent_requests().list_client_connection_options(caller.client_id));
                }});
  tools.emplace("open_client_preview", ToolSpec{[hub](const Caller& caller, const json::Value& arguments) {
                  return open_client(hub, caller, arguments);
                }});
}

}  // namespace velnor::mcp
