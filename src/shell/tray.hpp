#pragma once

#include <memory>

#include "hub/hub.hpp"
#include "shell/settings_window.hpp"

namespace velnor::shell {

/// The tray icon and its menu. The badge, the tooltip and the first item follow the hub's activity.
class Tray {
 public:
  /// Main thread.
  static Result<std::unique_ptr<Tray>> install(platform::Shell& shell, hub::Hub hub, SettingsWindow& settings);

  /// Main thread.
  void refresh();

 private:
  Tray(platform::Shell& shell, hub::Hub hub, SettingsWindow& settings);

  void on_menu_event(const std::string& id);

  platform::Shell& shell_;
  hub::Hub hub_;
  SettingsWindow& settings_;
  image::RgbaImage glyph_;
  std::unique_ptr<platform::Tray> icon_;
  Subscription following_settings_;
  Subscription following_activity_;
};

}  // namespace velnor::shell
