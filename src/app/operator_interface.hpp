#pragma once

#include "app/core.hpp"
#include "shell/appmenu.hpp"
#include "shell/settings_window.hpp"
#include "shell/shortcuts.hpp"
#include "shell/tray.hpp"

namespace velnor::app {

/// What the operator sees and touches: the Settings window, the tray, the menu bar and the global shortcuts.
class OperatorInterface {
 public:
  static Result<std::unique_ptr<OperatorInterface>> start(Core& core, platform::Shell& shell,
                                                          capture::Geometry geometry);

  shell::SettingsWindow& settings() { return settings_; }
  shell::Tray& tray() { return *tray_; }
  shell::Shortcuts& shortcuts() { return *shortcuts_; }
  shell::appmenu::AppMenu& menu() { return *menu_; }

 private:
  OperatorInterface(Core& core, platform::Shell& shell, capture::Geometry geometry);

  shell::SettingsWindow settings_;
  std::unique_ptr<shell::Tray> tray_;
  std::unique_ptr<shell::Shortcuts> shortcuts_;
  std::unique_ptr<shell::appmenu::AppMenu> menu_;
  Subscription forwarding_events_;
};

}  // namespace velnor::app
