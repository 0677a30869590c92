#pragma once

#include <optional>
#include <vector>

#include "base/rect.hpp"

/// The rules by which the overlay of a shared window follows it: shown while the window is, moved with it, clipped to
/// what the windows above it leave visible.
namespace velnor::drawing::window_track {

/// The visible parts of a window, relative to its top-left corner; nothing when all of it shows.
using Clip = std::optional<std::vector<Rect>>;

enum class Visibility { undecided, shown, hidden };

/// What the tracker last told the overlay of the window it follows.
struct Told {
  Visibility visibility = Visibility::undecided;
  std::optional<Rect> rect;
  /// Nothing until a clip has been sent since the window was last shown.
  std::optional<Clip> clip;
  /// Repositioned, and not yet announced.
  bool moved = false;
};

/// The window as one look at it found it, when it is on the screen.
struct Sighting {
  /// In global points, on the grid of the window's capture.
  Rect rect;
  Clip clip;
};

/// What one pass tells the overlay; each part is sent only when present.
struct Telling {
  std::optional<bool> visible;
  std::optional<Rect> rect;
  std::optional<Clip> clip;

  bool operator==(const Telling&) const = default;
};

/// A window moves on the screen only when one of its edges moves by half a point or more.
bool moved_enough(const Rect& before, const Rect& now);

/// The next pass: what to tell the overlay of a window that was seen thus (or not at all), given what it was told.
Telling next_pass(Told& told, const std::optional<Sighting>& sighting);

/// The parts of `region`, which are in global points, relative to `origin`.
Clip relative_to(const Clip& region, Point origin);

}  // namespace velnor::drawing::window_track
