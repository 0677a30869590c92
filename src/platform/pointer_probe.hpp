#pragma once

#include <optional>

#include "base/rect.hpp"

namespace velnor::platform {

/// The pointer at one moment: where it is, in global points, and what is held down.
struct PointerSample {
  Point position;
  bool left = false;
  bool middle = false;
  bool right = false;
  /// The option key (Alt).
  bool alt = false;
  bool shift = false;
  bool control = false;

  bool any_button() const { return left || right || middle; }
  friend bool operator==(const PointerSample&, const PointerSample&) = default;
};

/// Reads the pointer on a connection of its own, so that a poller never waits behind the main loop. Any thread.
class PointerProbe {
 public:
  virtual ~PointerProbe() = default;
  /// Nothing while the pointer can't be read.
  virtual std::optional<PointerSample> sample() = 0;
};

}  // namespace velnor::platform
