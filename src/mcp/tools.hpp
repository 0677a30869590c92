#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "hub/permissions/model.hpp"

namespace velnor::mcp {

/// The agent behind a tool call.
struct Caller {
  std::string client_id;
  std::string session_id;
  std::string agent_name;
};

/// What a tool answers. A failure is a result too, with `is_error`, so that the agent reads why.
struct ToolResult {
  json::Array content;
  std::optional<json::Value> structured;
  bool is_error = false;
};

ToolResult tool_text(std::string text);
/// The value as text, for agents that read only text, and as structured content.
ToolResult tool_value(json::Value value);
ToolResult tool_error(std::string text);

/// A tool's arguments, read leniently into a record of snake-case fields.
template <class T>
Result<T> read_arguments(const json::Value& arguments) {
  return json::from_value<T>(arguments.is_null() ? json::Value(json::Object{}) : arguments);
}

/// What a call needs of the agent's permissions besides being signed in, which may depend on what it asks.
using Needs = std::function<std::vector<hub::Resource>(const json::Value& arguments)>;

/// One tool's work. It may block: calls run on the blocking pool.
struct ToolSpec {
  std::function<ToolResult(const Caller&, const json::Value& arguments)> run;
  Needs needs = {};
};

/// What a tool needs whatever it is asked.
Needs always(hub::Resource resource);

/// The tools that this build can run, by name; the catalogue holds the rest of what is known of each.
using Toolbox = std::map<std::string, ToolSpec, std::less<>>;

}  // namespace velnor::mcp
