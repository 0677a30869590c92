#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/guarded.hpp"
#include "platform/shell.hpp"
#include "shell/capture_window.hpp"

namespace velnor::shell::appmenu {

inline constexpr std::string_view kQuit = "app-quit";

/// The menus of the bar, from the application's menu to Help. The editor's shape carries the capture editor's
/// commands in File, Edit and View; the plain one only the standard items there. Items of the tray, if any, follow
/// About in the application's menu.
std::vector<platform::Menu> menus(bool editor, std::vector<platform::MenuEntry> tray_items = {});

/// What the editor page's report makes of the editor items that it governs, in the order of the bar. The others keep
/// their state.
std::vector<std::pair<std::string_view, platform::MenuItemState>> editor_states(const capture_window::EditorMenuState&);

/// Ids that belong to the capture editor and go to its page.
bool is_editor_id(std::string_view id);

/// The program's menu bar, which every managed window shows. It has the editor's shape while the capture window shows
/// an image. Any thread: the bar itself is built and changed on the main thread, in the order of the calls.
class AppMenu {
 public:
  struct Hooks {
    /// Quit was chosen: true when the capture window takes it instead.
    std::function<bool()> take_quit_chord;
    /// An editor item was chosen.
    std::function<void(const std::string& id)> send_editor_action;
  };

  /// Installs the plain bar.
  explicit AppMenu(platform::Shell& shell);

  void set_hooks(Hooks hooks) { *hooks_.lock() = std::move(hooks); }
  /// Where the desktop shows no tray, the bar carries the tray's items: `items` gives them as they are now, on the main
  /// thread, each time that the bar is built, and `click` takes their clicks.
  void set_tray(std::function<std::vector<platform::MenuEntry>()> items, platform::MenuHandler click);
  /// Builds the bar again, as the tray's items came or went.
  void rebuild() { apply(editor_on_); }
  /// The capture window's wish: rebuilds the bar only when it changes.
  void set_editor(bool editor);
  /// Applies the editor page's report; nothing while the plain bar is up.
  void sync(const capture_window::EditorMenuState& state);
  /// A click on an item of the bar, or its accelerator.
  void on_event(const std::string& id);

 private:
  void apply(bool editor);

  platform::Shell& shell_;
  Guarded<Hooks> hooks_;
  struct TrayItems {
    std::function<std::vector<platform::MenuEntry>()> items;
    platform::MenuHandler click;
  };
  Guarded<TrayItems> tray_;
  /// Whether the editor's bar was asked for last.
  std::atomic<bool> editor_on_{false};
  /// The host's own items of the editor's bar, while it is installed. Main thread.
  std::optional<std::set<std::string, std::less<>>> editor_items_;
};

}  // namespace velnor::shell::appmenu
