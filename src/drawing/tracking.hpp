#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/rect.hpp"

/// Where the overlays meet the window tracker, which keeps a window source's overlay on its window.
namespace velnor::drawing {

/// What the tracker does to the overlay of the window that it follows. Any thread: the window work goes to the main
/// thread.
class TrackedOverlay {
 public:
  virtual ~TrackedOverlay() = default;
  /// In screen points.
  virtual void reposition_window_overlay(std::string_view source, Rect rect) = 0;
  virtual void set_window_overlay_visible(std::string_view source, bool visible) = 0;
  /// The parts that other windows leave visible, from the window's top-left corner; nothing when all of it is.
  virtual void set_window_overlay_clip(std::string_view source, std::optional<std::vector<Rect>> rects) = 0;
};

/// What the overlays ask of the tracker. Any thread.
class WindowFollow {
 public:
  virtual ~WindowFollow() = default;
  /// Follows this window source, and no other.
  virtual void watch(std::string source) = 0;
  virtual void unwatch() = 0;
  /// Look again now.
  virtual void poke() = 0;
  /// The clip last sent for the source, while it is the one followed.
  virtual std::optional<std::vector<Rect>> clip_for(std::string_view source) const = 0;
  /// Whether the tracker last asked for the source's overlay to be shown or hidden; nothing while it has not decided or
  /// follows another.
  virtual std::optional<bool> visibility_for(std::string_view source) const = 0;
};

}  // namespace velnor::drawing
