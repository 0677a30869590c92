#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/rect.hpp"
#include "base/result.hpp"
#include "base/subscription.hpp"

namespace velnor::platform {

using WindowNumber = std::uint32_t;

enum class WindowLayer {
  normal,    ///< Documents and dialogs.
  floating,  ///< Docks, palettes, splash screens, notifications.
  popup,     ///< Menus, tooltips and overlays, which bypass the window manager.
};

struct WindowInfo {
  WindowNumber number = 0;
  std::optional<std::int32_t> pid;
  /// What a capture of the window shows, in global points: no shadow, and no
  /// title bar unless the application draws its own. Never empty.
  Rect bounds;
  /// What the window hides of those behind it: `bounds` with title bar and borders.
  Rect frame;
  /// What the application draws on: `bounds` with the shadow that it adds itself.
  Rect surface;
  /// False while minimised or on another workspace.
  bool on_screen = false;
  WindowLayer layer = WindowLayer::normal;
  double alpha = 1;
  std::optional<std::string> app;    ///< Never blank.
  std::optional<std::string> title;  ///< Never blank.
};

enum class AppChange { launched_or_quit, activated };

/// The windows of all applications. Any thread may ask; nothing is cached, and
/// a window may be gone by the time that its facts are returned.
class Windows {
 public:
  virtual ~Windows() = default;

  /// Front to back, on screen or not, without the desktop's own background.
  virtual std::vector<WindowInfo> list() = 0;
  virtual std::optional<WindowInfo> find(WindowNumber window) = 0;
  /// The window that has the keyboard.
  virtual std::optional<WindowNumber> active() = 0;

  /// These three ask the window manager and return before it has acted.
  /// `restore` un-minimises; `move` names the new origin of the window's `frame`.
  virtual void restore(WindowNumber window) = 0;
  virtual void move(WindowNumber window, Point origin) = 0;
  /// Raises the window and gives it the keyboard. False when nobody manages windows.
  virtual bool activate(WindowNumber window) = 0;

  /// Calls back on a thread of its own.
  virtual Result<Subscription> watch(std::function<void(AppChange)> changed) = 0;
};

}  // namespace velnor::platform
