#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "commands/table.hpp"

namespace velnor::webrtc {
class CameraInflow;
}

namespace velnor::commands {

/// A camera's picture as a page shows it.
struct CameraPreviewPayload {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  /// "data:image/jpeg;base64,…"
  std::string data_url;
  JSON_FIELDS(width, height, data_url)
};

CameraPreviewPayload jpeg_preview(std::string_view jpeg, std::uint32_t width, std::uint32_t height);

/// What reaches this host of its clients' cameras.
void add_camera_inflow_commands(Table& table, webrtc::CameraInflow& inflow);

}  // namespace velnor::commands
