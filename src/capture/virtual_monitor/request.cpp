#include "capture/virtual_monitor/request.hpp"

#include <algorithm>
#include <cmath>

#include "base/crypto.hpp"

namespace velnor::capture {
namespace {

using platform::DisplayMode;

constexpr double kLeastWidth = 320;
constexpr double kLeastHeight = 240;
constexpr double kMostPoints = 8192;
constexpr double kLongestSide = 5120;
constexpr double kMostPixels = 5120 * 2880;
constexpr std::uint32_t kLeastLongSide = 640;
constexpr std::uint32_t kLeastShortSide = 360;

bool is_in_range(const VirtualMonitorRequest& request) {
  return request.width >= kLeastWidth && request.width <= kMostPoints && request.height >= kLeastHeight &&
         request.height <= kMostPoints && request.scale > 0 && std::isfinite(request.scale);
}

DisplayMode scaled(double width, double height, double factor) {
  const auto even = [&](double side) { return std::max(static_cast<std::uint32_t>(side * factor) & ~1U, 2U); };
  return {even(width), even(height)};
}

double to_millimetres(double points) { return points / 96 * 25.4; }

}  // namespace

std::optional<NormalizedRequest> normalize(const VirtualMonitorRequest& request) {
  if (!is_in_range(request)) return std::nullopt;
  const double scale = std::clamp(request.scale, 1.0, 2.0);
  const double width = request.width * scale;
  const double height = request.height * scale;
  const double shrink =
      std::min({1.0, kLongestSide / std::max(width, height), std::sqrt(kMostPixels / (width * height))});

  const DisplayMode full = scaled(width, height, shrink);
  NormalizedRequest normalized{{full}, to_millimetres(request.width), to_millimetres(request.height)};
  for (const double factor : {0.75, 0.5}) {
    const DisplayMode mode = scaled(full.width, full.height, factor);
    const auto [short_side, long_side] = std::minmax(mode.width, mode.height);
    if (long_side >= kLeastLongSide && short_side >= kLeastShortSide) normalized.modes.push_back(mode);
  }
  return normalized;
}

std::uint32_t serial_number_for(std::string_view client_id) {
  std::uint32_t serial = 0;
  for (const unsigned char byte : crypto::sha256(client_id).substr(0, 4)) serial = serial << 8 | byte;
  return std::max(serial, 1U);
}

}  // namespace velnor::capture
