#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "platform/virtual_displays.hpp"

namespace velnor::capture {

/// The screen that a client has: its size in points, and its pixels for each point.
struct VirtualMonitorRequest {
  double width = 0;
  double height = 0;
  double scale = 1;
};

struct NormalizedRequest {
  /// One to three, the largest first. Every side is even.
  std::vector<platform::DisplayMode> modes;
  double width_mm = 0;
  double height_mm = 0;
};

/// Nothing when the request is out of range. One that is merely too many pixels is shrunk, keeping its shape.
std::optional<NormalizedRequest> normalize(const VirtualMonitorRequest& request);

/// The same for each of a client's monitors, so that the desktop can remember its settings. Never 0.
std::uint32_t serial_number_for(std::string_view client_id);

}  // namespace velnor::capture
