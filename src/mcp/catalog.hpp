#pragma once

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

/// The tools that the host offers to agents, in groups that the operator switches in Settings. This is the one list:
/// both the agents' listing and Settings read it.
namespace velnor::mcp {

using Names = std::set<std::string>;

struct ToolInfo {
  std::string_view name;
  std::string_view title;
  /// One line, for Settings.
  std::string_view summary;
  /// For the agent: what it does, and when to use it.
  std::string_view description;
  /// A JSON Schema of its arguments.
  std::string_view input_schema;
  /// Offered only while this experiment is on; empty for always.
  std::string_view experiment = {};
};

struct ToolGroup {
  std::string_view key;
  std::string_view label;
  std::string_view description;
  std::span<const ToolInfo> tools;
};

std::span<const ToolGroup> tool_groups();
const ToolInfo* find_tool(std::string_view name);

/// Whether agents are offered the tool under these switches.
bool is_offered(const ToolInfo& tool, const Names& disabled, const Names& experiments);

/// The view of Settings: {"groups": [{"key", "label", "description", "enabled", "tools": [{"name", "title",
/// "summary", "enabled", "waitsFor"}]}]}. A tool is enabled while its switch is on, a group while one of its tools is;
/// "waitsFor" names the experiment that is still off for the tool to be offered, else it is null.
json::Raw tool_catalog_json(const Names& disabled, const Names& experiments);

/// Exact, in lower case.
std::optional<std::vector<std::string>> tools_in_group(std::string_view group);

}  // namespace velnor::mcp
