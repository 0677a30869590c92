#pragma once

#include "ax/desktop.hpp"
#include "capture/regions/windows.hpp"
#include "protocol/records.hpp"

/// The tree of a whole display.
namespace velnor::ax {

/// A window worth reading.
struct Target {
  std::string source;
  int pid = 0;
  std::string app;
  /// Absent when it says no more than `app`.
  std::optional<std::string> title;
  /// The part of the window that lies on the display.
  Rect rect;
  /// Every window in front of it, clipped to the display.
  std::vector<Rect> occluders;
};

/// Of the on-screen `windows`, front to back, the first few that are large enough, mostly on the display and not too
/// covered.
std::vector<Target> choose_targets(const Rect& display, std::vector<capture::regions::Window> windows);
std::vector<Target> targets_on_display(const Desktop& desktop, std::string_view source);

/// Prunes a tree to what shows. A node that doesn't show but holds one that does stays, marked as covered.
std::optional<protocol::AxNode> keep_showing(protocol::AxNode node, const Rect& clip, std::span<const Rect> occluders);

/// Reads the display's targets side by side, so that a slow application delays no other.
std::optional<protocol::AxNode> screen_snapshot(const Desktop& desktop, std::string_view source);

}  // namespace velnor::ax
