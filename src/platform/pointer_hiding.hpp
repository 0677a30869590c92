#pragma once

namespace velnor::platform {

/// Hides the system pointer over every window, not only over the program's own. The server counts the hides, so each
/// `hide` wants one `show`; closing the connection gives back any that are left. Any thread.
class PointerHiding {
 public:
  virtual ~PointerHiding() = default;

  /// Whether a hide holds over other programs' windows. Without this, hiding is not even tried.
  virtual bool holds_in_background() = 0;
  virtual bool hide() = 0;
  virtual bool show() = 0;
};

}  // namespace velnor::platform
