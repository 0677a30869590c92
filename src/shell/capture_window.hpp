#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/guarded.hpp"
#include "base/json.hpp"
#include "base/rect.hpp"
#include "platform/shell.hpp"

namespace velnor::shell::capture_window {

inline constexpr std::string_view kLabel = "capture";
inline constexpr std::string_view kFileName = "capture-window.json";

/// What the window shows, as the pages exchange it.
struct CaptureItem {
  /// "image" is the editor, "video" the player.
  std::string kind;
  std::string src;
  std::string title;
  /// The name shown while the title is blank.
  std::string placeholder;
  std::string capture_id;
  JSON_FIELDS(kind, src, title, (placeholder, defaulted), capture_id)
  friend bool operator==(const CaptureItem&, const CaptureItem&) = default;
};

/// What the editor page can do now, for the application menu's editor items.
struct EditorMenuState {
  bool can_draft = false;
  bool can_undo = false;
  bool can_redo = false;
  bool has_ink = false;
  bool drawings = false;
  bool areas = false;
  bool has_areas = false;
  bool reading = false;
  bool can_read = false;
  bool inspecting = false;
  bool can_inspect = false;
  bool at_fit = false;
  bool at_max = false;
  JSON_FIELDS(can_draft, can_undo, can_redo, has_ink, drawings, areas, has_areas, reading, can_read, inspecting,
              can_inspect, at_fit, at_max)
};

/// "Velnor Player" or "Velnor Editor", then " - " and the name when it isn't blank.
std::string window_title(std::string_view kind, std::string_view name);
/// The item's title, or its placeholder while the title is blank; trimmed.
std::string item_name(const CaptureItem& item);

/// The smallest page area, in points.
inline constexpr double kMinWidth = 720;
inline constexpr double kMinHeight = 420;

/// Where the window goes: a first opening takes 80 % of the screen (at most 1440 × 920, at least 720 × 420 or the
/// whole screen), centred; a remembered frame keeps its size and place, grown to the minimum and moved back onto the
/// screen that its centre is on. `screen` is that screen: for a remembered frame, the one under its centre, else the
/// HUD's or the primary one. None leaves the window where it is.
std::optional<Rect> placement(const std::optional<Rect>& remembered, const std::optional<Rect>& screen);

/// The part of `screen` that leaves `panel` in sight: the widest strip beside it, above, below, left or right, that
/// still takes the smallest window, kept a title bar's height and a margin away from it. The whole screen when the
/// panel lies elsewhere, or when no strip is large enough.
Rect clear_of(const Rect& screen, const Rect& panel);

/// "capture-window.json": the frame of the last close. Anything but a whole rectangle reads as none.
std::optional<Rect> read_geometry(std::string_view text);
std::string write_geometry(const std::optional<Rect>& rect);

/// What the window needs of the rest of the host. Any thread, unless a member says otherwise.
struct Hooks {
  /// Keeps the drawing overlays below the window while it has the keyboard and shows an item.
  std::function<void(bool lowered)> lower_overlays;
  /// The editor opened or closed: host drawing stands down, the drawing mirrors and the controls follow.
  std::function<void(bool open)> editor_open;
  /// The menu bar takes the editor's shape while an image is open, and the plain one otherwise.
  std::function<void(bool image)> editor_menu;
  /// Whether Settings is up, in which case the program stays in the taskbar and active. Main thread.
  std::function<bool()> settings_visible;
  /// The screens, in points. Main thread.
  std::function<std::vector<Rect>()> screens;
  /// The screen that the captures panel is on, else the primary one. Main thread.
  std::function<std::optional<Rect>()> home_screen;
  /// The captures panel's box on the screen while it shows, which the window leaves in sight. Main thread.
  std::function<std::optional<Rect>()> panel_box;
  /// The window that has the keyboard, and giving it back.
  std::function<std::optional<platform::WindowNumber>()> active_window;
  std::function<void(platform::WindowNumber)> activate_window;
};

/// The one window in which a capture is edited or played. It is made once, hidden, and afterwards only shown and
/// hidden, so that opening a capture is quick. `open`, `close`, `surface` and `rename` may be called on any thread and
/// do their window work on the main thread.
class CaptureWindow {
 public:
  /// Reads the remembered frame from `data_folder`.
  CaptureWindow(platform::Shell* shell, const std::filesystem::path& data_folder, Hooks hooks);

  /// Makes the window, hidden, on the main thread.
  void warm();
  void open(CaptureItem item);
  void close();
  /// Brings the open window forward again.
  void surface();
  bool is_open() const { return item_.lock()->has_value(); }
  std::optional<CaptureItem> state() const { return item_.copy(); }
  /// Retitles the open item; nothing without one.
  void rename(const std::string& name);
  /// "captures:writing" to the captures panel.
  void writing(const std::string& capture_id, const std::string& label);
  /// Quit chosen while an image is being edited in the focused window: the page is asked instead, and this is true.
  bool take_quit_chord();
  /// A menu item of the editor's, for an image only.
  void send_editor_action(const std::string& id);

  std::optional<Rect> remembered() const { return geometry_.copy(); }
  /// Main thread.
  platform::PageWindow* window() const { return window_.get(); }

 private:
  platform::PageWindow* ensure_window();
  void place(platform::PageWindow& window);
  void remember(platform::PageWindow& window);
  void show(platform::PageWindow& window);
  void relower(const platform::PageWindow& window);
  std::optional<Rect> screen_at(std::optional<Point> point) const;

  platform::Shell* shell_;
  std::filesystem::path path_;
  Hooks hooks_;
  Guarded<std::optional<Rect>> geometry_;
  Guarded<std::optional<CaptureItem>> item_;
  /// Who had the keyboard before the window took it. Main thread.
  std::optional<platform::WindowNumber> focus_before_;
  std::unique_ptr<platform::PageWindow> window_;
};

}  // namespace velnor::shell::capture_window
