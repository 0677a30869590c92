#include "mcp/tools/accessibility.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "hub/ports.hpp"

namespace velnor::mcp {
namespace {

struct ReadArguments {
  std::string source_id;
  JSON_FIELDS_SNAKE(source_id)
};

ToolResult read_tree(const hub::Hub& hub, ax::Snapshots& snapshots, const json::Value& arguments) {
  const auto args = read_arguments<ReadArguments>(arguments);
  if (!args) return tool_error(fmt::format("invalid arguments: {}", args.error()));
  // Only what the operator shares is read, as for any client.
  const auto shared = hub.ports().sources.list(&hub::SharedSources::approved_sources);
  if (std::ranges::find(shared, args->source_id, &protocol::MediaSource::id) == shared.end()) {
    return tool_error(fmt::format("source not shared: {}", args->source_id));
  }
  const ax::SnapshotPtr snapshot = snapshots.current(args->source_id);
  if (!snapshot || !snapshot->tree)
    return tool_error(fmt::format("could not read the elements of {}", args->source_id));
  return tool_value(json::read<json::Value>(json::write(*snapshot->tree)).value_or(nullptr));
}

}  // namespace

void add_accessibility_tools(Toolbox& tools, const hub::Hub& hub, ax::Snapshots& snapshots) {
  tools.emplace("read_accessibility_tree", ToolSpec{[hub, &snapshots](const Caller&, const json::Value& arguments) {
                  return read_tree(hub, snapshots, arguments);
                }});
}

}  // namespace velnor::mcp
