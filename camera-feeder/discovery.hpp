#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velnor::camera_feeder {

/// What the sound server tells of one node.
struct NodeInfo {
  std::uint32_t id = 0;
  std::uint32_t serial = 0;
  /// The client that made it; the camera's two nodes share one.
  std::optional<std::uint32_t> client;
  std::string name;
  std::string description;
  std::string media_class;
  std::string device_uid;
};

/// The camera: the node that carries its UID, else the first named "Velnor Camera". One with the UID wins over an
/// earlier one that only has the name.
std::optional<NodeInfo> find_device(const std::vector<NodeInfo>& nodes);

/// The camera's sink, among the nodes of the camera's own client: "Velnor.Video.Sink" of class "Video/Sink" first,
/// then any node of that name.
std::optional<NodeInfo> find_sink_stream(const std::vector<NodeInfo>& nodes, const NodeInfo& device);

}  // namespace velnor::camera_feeder
