#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/rect.hpp"
#include "platform/windows.hpp"

namespace velnor::capture {
class Geometry;
}

/// Which windows on screen could be a capture's subject, and what lies in front of each. Nothing is cached: every call
/// reads the window list afresh.
namespace velnor::capture::regions {

inline constexpr std::size_t kMostWindows = 60;

/// Another application's window in the ordinary layer that can be seen through.
bool is_ordinary(const platform::WindowInfo& window, int own_pid);

/// One entry of the on-screen list. `bounds` is the window's frame, title bar included, in global points.
struct Window {
  std::optional<std::string> owner;
  std::optional<std::string> name;
  Rect bounds;
  std::uint32_t number = 0;
  std::optional<std::int32_t> pid;

  bool operator==(const Window&) const = default;
};

/// A window that meets a rectangle.
struct Covered {
  std::string app;
  /// Absent when it says no more than `app`.
  std::optional<std::string> title;
  /// Where each window in front of this one meets the rectangle.
  std::vector<Rect> above;
  /// Where this one meets the rectangle.
  Rect clip;
  Rect bounds;
  std::uint32_t number = 0;
  std::optional<std::int32_t> pid;

  bool operator==(const Covered&) const = default;
};

/// Of `windows` (front to back, as the platform lists them), the first 60 ordinary ones, with a positive size.
std::vector<Window> ordinary_windows(std::span<const platform::WindowInfo> windows, int own_pid);
/// The ordinary windows on screen now, front to back, the host's own left out.
std::vector<Window> onscreen_windows(const Geometry& geometry);

/// Front to back, each window that meets `rect` with some area, with what lies in front of it there.
std::vector<Covered> covered_in(const Rect& rect, std::vector<Window> windows);

/// What the pieces of `rect` that the holes leave add up to.
double visible_area(const Rect& rect, std::span<const Rect> holes);
/// At least 96 points each way on the rectangle, at least half of it there, and this share of that part not hidden by
/// the windows in front.
bool shows_enough(const Covered& window, double min_visible_share);

struct WindowNames {
  std::string app;
  std::optional<std::string> title;

  bool operator==(const WindowNames&) const = default;
};

/// For "window:<n>" when that window is on screen; nothing for any other source.
std::optional<WindowNames> window_names(std::span<const Window> windows, std::string_view source);
std::optional<WindowNames> window_names(const Geometry& geometry, std::string_view source);

}  // namespace velnor::capture::regions
