#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/rect.hpp"
#include "platform/shell.hpp"

namespace velnor::drawing {

/// The laser's trail: it follows the pointer's last moves, each part thinner and fainter as it ages, and is gone
/// once the pointer has rested this long.
inline constexpr auto kTrailLasts = std::chrono::milliseconds(350);

/// Where the pointer was, and when.
struct TrailPoint {
  Point at;
  std::chrono::steady_clock::time_point when;
};

/// The parts of the trail at `now`: one between each two points of the last `kTrailLasts`, as wide and as opaque as
/// the age of its later point leaves it.
std::vector<platform::TrailSegment> trail_segments(std::span<const TrailPoint> points,
                                                   std::chrono::steady_clock::time_point now);

/// The colour of a "#rgb" or "#rrggbb" text, with or without an alpha digit or two, which the trail leaves out.
std::optional<std::array<std::uint8_t, 3>> hex_color(std::string_view text);

/// The last points of one pointer's trail. One thread's.
class Trail {
 public:
  void add(TrailPoint point);
  void clear() { points_.clear(); }
  /// The trail at `now`, after forgetting what has faded.
  std::vector<platform::TrailSegment> at(std::chrono::steady_clock::time_point now);

 private:
  std::deque<TrailPoint> points_;
};

}  // namespace velnor::drawing
