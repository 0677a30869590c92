#include "discovery.hpp"

#include "camera_ext/camera_ids.hpp"

namespace velnor::camera_feeder {
namespace {

std::optional<NodeInfo> first(const std::vector<NodeInfo>& nodes, const auto& matches) {
  for (const NodeInfo& node : nodes) {
    if (matches(node)) return node;
  }
  return std::nullopt;
}

}  // namespace

std::optional<NodeInfo> find_device(const std::vector<NodeInfo>& nodes) {
  if (auto by_uid = first(nodes, [](const NodeInfo& node) { return node.device_uid == camera_ext::kDeviceUid; })) {
    return by_uid;
  }
  return first(nodes, [](const NodeInfo& node) { return node.description == camera_ext::kDeviceName; });
}

std::optional<NodeInfo> find_sink_stream(const std::vector<NodeInfo>& nodes, const NodeInfo& device) {
  const auto sibling = [&](const NodeInfo& node) {
    return node.id != device.id && device.client && node.client == device.client &&
           node.name == camera_ext::kSinkStreamName;
  };
  if (auto sink = first(nodes, [&](const NodeInfo& node) { return sibling(node) && node.media_class == "Video/Sink"; }))
    return sink;
  return first(nodes, sibling);
}

}  // namespace velnor::camera_feeder
