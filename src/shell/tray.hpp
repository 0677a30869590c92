#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "hub/activity.hpp"
#include "hub/hub.hpp"
#include "shell/hud_panels.hpp"
#include "shell/settings_window.hpp"

namespace velnor::shell {

/// What the tray's drawing items show and do.
struct TrayDrawing {
  /// Host drawing is armed.
  std::function<bool()> is_on;
  std::function<void()> flip;
  std::function<void()> clear_all_ink;
};

/// The tray icon and its menu. The badge, the tooltip and the first item follow the hub's activity.
class Tray {
 public:
  /// Main thread.
  static Result<std::unique_ptr<Tray>> install(platform::Shell& shell, hub::Hub hub, SettingsWindow& settings);

  /// Main thread.
  void refresh();
  /// Once, at start-up: the floating panels that two items show and reset.
  void set_panels(hud::Panels* panels) { panels_ = panels; }
  /// Once drawing has started, and empty again before it ends. Until then the drawing items do nothing.
  void set_drawing(TrayDrawing drawing) { drawing_ = std::move(drawing); }
  /// Once, at start-up: what "Capture…" starts. Until then the item does nothing.
  void set_capture(std::function<void()> begin) { begin_capture_ = std::move(begin); }
  /// Once, at start-up: what "New Canvas" opens.
  void set_new_canvas(std::function<void()> begin) { begin_canvas_ = std::move(begin); }

  /// While no panel of the desktop shows the tray, the items that the menu bar carries in its stead: those that no
  /// window gives already. Nothing while a panel shows it. Main thread.
  std::vector<platform::MenuEntry> bar_items() const;
  /// Once, at start-up: called on the main thread whenever `bar_items` changes.
  void set_on_bar_items(std::function<void()> changed) { bar_items_changed_ = std::move(changed); }
  /// A click on an item, of the tray's menu or of the bar. Ids that aren't the tray's do nothing. Main thread.
  void on_menu_event(const std::string& id);

 private:
  Tray(platform::Shell& shell, hub::Hub hub, SettingsWindow& settings);

  bool captures_hidden() const;

  platform::Shell& shell_;
  hub::Hub hub_;
  SettingsWindow& settings_;
  hud::Panels* panels_ = nullptr;
  TrayDrawing drawing_;
  std::function<void()> begin_capture_;
  std::function<void()> begin_canvas_;
  std::function<void()> bar_items_changed_;
  /// Whether a panel shows the tray; none is taken to until the platform tells.
  bool panel_shown_ = true;
  /// What the tray shows, as last refreshed.
  struct Shown {
    std::string summary;
    hub::Pulse pulse{};
    std::optional<bool> drawing;
    std::optional<bool> captures;
    bool operator==(const Shown&) const = default;
  };

  image::RgbaImage glyph_;
  std::optional<Shown> shown_;
  std::unique_ptr<platform::Tray> icon_;
  Subscription following_settings_;
  Subscription following_activity_;
};

}  // namespace velnor::shell
