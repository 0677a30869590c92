#include "mcp/tools/cloud.hpp"

#include <fmt/format.h>

#include "cloud/account/credentials.hpp"
#include "cloud/files.hpp"

namespace velnor::mcp {
namespace {

constexpr std::string_view kSignedOut = "Not signed in to a Velnor account: sign in under Cloud in Settings";

struct ShareArguments {
  std::string capture_id;
  JSON_FIELDS_SNAKE(capture_id)
};

struct Shared {
  std::string url;
  std::string file_id;
  std::string capture_id;
  JSON_FIELDS_SNAKE(url, file_id, capture_id)
};

template <class T>
json::Value to_value(const T& record) {
  return json::read<json::Value>(json::write(record)).value_or(nullptr);
}

ToolResult list_cloud_files(const hub::Hub& hub) {
  const auto credentials = cloud::stored(hub.relay());
  if (!credentials) return tool_error(std::string(kSignedOut));
  const auto files = cloud::list_files(*credentials);
  if (!files) return tool_error(files.error().message);
  return tool_value(to_value(*files));
}

ToolResult share_capture(const hub::Hub& hub, const captures::CaptureStore& store, const json::Value& arguments) {
  const auto args = read_arguments<ShareArguments>(arguments);
  if (!args) return tool_error(fmt::format("invalid arguments: {}", args.error()));
  // The id comes from outside: the store checks it before a path is made of it.
  const auto capture = store.capture(args->capture_id);
  if (!capture) return tool_error(capture.error().text());
  const auto credentials = cloud::stored(hub.relay());
  if (!credentials) return tool_error(std::string(kSignedOut));
  const auto shared = cloud::upload_link_path(*credentials, capture->path);
  if (!shared) return tool_error(shared.error().message);
  return tool_value(to_value(Shared{shared->url, shared->file_id, capture->id}));
}

}  // namespace

void add_cloud_tools(Toolbox& tools, const hub::Hub& hub, const captures::CaptureStore& store) {
  tools.emplace("list_cloud_files",
                ToolSpec{[hub](const Caller&, const json::Value&) { return list_cloud_files(hub); }});
  tools.emplace("share_capture", ToolSpec{[hub, &store](const Caller&, const json::Value& arguments) {
                  return share_capture(hub, store, arguments);
                }});
}

}  // namespace velnor::mcp
