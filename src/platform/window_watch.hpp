#pragma once

#include <functional>

#include "base/result.hpp"
#include "base/subscription.hpp"
#include "platform/windows.hpp"

namespace velnor::platform {

/// What the window system said about a watched window, or about the desktop around it.
enum class WindowChange {
  moved,      ///< Moved or resized, itself or its frame.
  hidden,     ///< Unmapped: minimised, or on a workspace that is not shown.
  shown,      ///< Mapped again.
  state,      ///< Its window manager's state, such as hidden, maximised or shaded.
  desktop,    ///< Another workspace, another active window, or a new order of the windows.
  destroyed,  ///< Gone for good. Nothing follows, and its number may soon name another window.
};

/// Tells as soon as a window changes, so that whoever follows it need not ask over and over.
class WindowWatch {
 public:
  virtual ~WindowWatch() = default;

  /// Calls back on a thread of its own for as long as the subscription lives. Fails for a window that is gone.
  virtual Result<Subscription> watch(WindowNumber window, std::function<void(WindowChange)> changed) = 0;
};

}  // namespace velnor::platform
