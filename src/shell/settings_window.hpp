#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/signal.hpp"
#include "capture/geometry.hpp"
#include "hub/hub.hpp"
#include "hub/ports.hpp"
#include "platform/shell.hpp"

namespace velnor::shell {

enum class Placement { where_it_is, pointer_display };

/// Where to put `window` so that it is centred on `display`; one that is too large keeps its top left corner on it.
Point centered_on(const Rect& display, const Rect& window);

/// The script that leads the Settings page to a route.
std::string route_script(const std::string& route);

/// The host's one ordinary window. Closing it only hides it, and refuses whatever was waiting for an answer there.
class SettingsWindow final : private hub::SettingsWindow {
 public:
  SettingsWindow(platform::Shell& shell, hub::Hub hub, capture::Geometry geometry);

  /// Any thread. The window appears later, from the main loop.
  void show_main_window(Placement placement = Placement::where_it_is, std::optional<std::string> route = {});

  /// Starts the page without showing it: global shortcuts act through the page. Main thread.
  void load_hidden();

  /// Main thread.
  bool visible() const { return window_ && window_->visible(); }
  /// Whether closing Settings keeps the program in the taskbar, as another window of its own is up. Main thread.
  void set_keeps_dock(std::function<bool()> keeps) { keeps_dock_ = std::move(keeps); }

  /// Fires on the main thread when the window was shown or closed.
  const Signal<>& visibility_changed() const { return visibility_changed_; }

 private:
  void show_for_operator() override { show_main_window(); }

  bool ensure_built();
  void move_to_cursor_display();
  void hide_on_close();
  void apply_theme();

  platform::Shell& shell_;
  hub::Hub hub_;
  capture::Geometry geometry_;
  std::unique_ptr<platform::PageWindow> window_;
  Signal<> visibility_changed_;
  std::function<bool()> keeps_dock_;
  Subscription following_theme_;
  Subscription port_;
};

}  // namespace velnor::shell
