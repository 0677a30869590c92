#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/rect.hpp"
#include "platform/displays.hpp"
#include "platform/windows.hpp"

namespace velnor::capture {

using platform::WindowInfo;

/// A window is captured in whole columns and rows of this many pixels, from its top-left corner.
inline constexpr int kWindowGridColumn = 4;
inline constexpr int kWindowGridRow = 2;

/// Where sources lie, in global points. A cheap value for any thread. Every call asks the window system afresh, and a
/// malformed id or a source that is gone gives nothing.
class Geometry {
 public:
  Geometry(platform::Displays& displays, platform::Windows& windows) : displays_(&displays), windows_(&windows) {}

  /// The rectangle that a source's picture shows.
  std::optional<Rect> source_rect(std::string_view source) const;
  std::optional<Rect> display_rect(std::string_view source) const;
  /// A window's bounds, cut down to the grid of its capture.
  std::optional<Rect> window_capture_rect(std::string_view source) const;
  Rect snap_to_capture_grid(const Rect& window_bounds) const;

  std::optional<WindowInfo> window_info(std::string_view source) const;
  std::optional<WindowInfo> window_target(platform::WindowNumber window) const;
  std::optional<std::int32_t> window_pid(std::string_view source) const;
  /// Front to back, of every layer.
  std::vector<WindowInfo> onscreen_windows() const;
  /// What other applications' ordinary windows leave visible of `rect`, which is the window's rectangle as the caller
  /// knows it. Nothing when none of them overlaps it; empty when they hide all of it.
  std::optional<std::vector<Rect>> visible_region(std::string_view source, const Rect& rect) const;

  /// Pixels for each point.
  std::optional<double> scale_at_point(Point point) const;
  /// The display's source id.
  std::optional<std::string> display_at_point(Point point) const;
  std::optional<Rect> display_bounds_at_point(Point point) const;
  std::optional<std::uint32_t> widest_display_pixels() const;

  platform::Displays& displays() const { return *displays_; }
  platform::Windows& windows() const { return *windows_; }

 private:
  std::optional<platform::DisplayInfo> display_containing(Point point) const;

  platform::Displays* displays_;
  platform::Windows* windows_;
};

}  // namespace velnor::capture
