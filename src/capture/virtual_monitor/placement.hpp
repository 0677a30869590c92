#pragma once

#include <optional>

#include "platform/displays.hpp"
#include "platform/virtual_displays.hpp"

namespace velnor::capture {

/// A desktop environment reacts to a new display with an arrangement of its own: it may mirror it, or make it the main
/// one. This puts that right, trying a few times, and so may block for about a second.
class Placement {
 public:
  Placement(platform::Displays& displays, platform::VirtualDisplays& virtual_displays)
      : displays_(displays), virtual_displays_(virtual_displays) {}

  std::optional<platform::DisplayNumber> main_display() const;

  /// Whether the display ends up showing a part of the desktop that no other shows.
  bool ensure_extended(platform::DisplayNumber display, std::optional<platform::DisplayNumber> previous_main) const;
  /// Whether the display ends up right of all others, and not as the main one.
  bool ensure_appended(platform::DisplayNumber display, std::optional<platform::DisplayNumber> previous_main) const;

 private:
  struct Arrangement;
  struct Goal;

  std::optional<Arrangement> arrangement_around(platform::DisplayNumber display) const;
  bool pursue(const Goal& goal, platform::DisplayNumber display,
              std::optional<platform::DisplayNumber> previous_main) const;

  platform::Displays& displays_;
  platform::VirtualDisplays& virtual_displays_;
};

}  // namespace velnor::capture
