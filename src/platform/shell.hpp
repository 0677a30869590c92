#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/rect.hpp"
#include "base/result.hpp"
#include "image/pixels.hpp"
#include "platform/menu.hpp"
#include "platform/windows.hpp"

/// Windows with web pages in them, the tray, menus and the main loop. All of it belongs to the main thread, and every
/// callback runs there, unless a comment says otherwise.
namespace velnor::platform {

class ProtectedWindows;

/// A file that is compiled into the program.
struct EmbeddedFile {
  std::string_view path;
  std::string_view content;
};

/// A page's call of a named command.
struct CommandCall {
  /// Takes JSON, or the error that the page's promise is rejected with. Call it once, on any thread.
  using Responder = std::move_only_function<void(Result<json::Raw>)>;

  std::string name;
  /// The label of the window whose page called.
  std::string window;
  /// JSON text. Empty when the page sent raw bytes instead.
  std::optional<std::string> arguments;
  Responder respond;
};

struct WindowSize {
  int width = 0;
  int height = 0;
};

enum class WindowKind {
  /// Framed, in the taskbar when the dock is visible, with the program's menu bar: Settings and its like.
  managed,
  /// Unmanaged: no frame, no shadow, never focused by the window manager, on every workspace, out of the taskbar and
  /// the switcher, transparent wherever its page is. Overlays, outlines, floating panels and crop windows.
  overlay,
};

/// Where an overlay-kind window stands among the host's own: a higher level is above a lower one, and within a level
/// the window raised last is on top. `lowered` is below the window that has the keyboard.
namespace window_level {
inline constexpr int lowered = 0;
inline constexpr int overlay = 25;
inline constexpr int pointer = 1000;
}  // namespace window_level

struct WindowSpec {
  WindowKind kind = WindowKind::managed;
  /// Names the window in events and in the commands that its page calls; the page can read it from its own address
  /// (`?label=`). One open window to a label.
  std::string label;
  std::string title;
  /// The path of a `EmbeddedFile`.
  std::string page;
  WindowSize size;
  WindowSize min_size;
  /// Called instead of closing the window.
  std::function<void()> on_close_request;
  /// The window gained or lost the keyboard.
  std::function<void(bool focused)> on_focus;
  /// For the overlay kind: a click in the window gives it the keyboard, which it otherwise never takes.
  bool keys_on_click = false;
  /// For the overlay kind: the page redraws a small part of itself on nearly every frame, as a drawn pointer does.
  /// Each frame then composes only what changed, not the whole window.
  bool small_repaints = false;
  /// For the overlay kind: the page changes small parts of a window as large as a display, as ink does. Only the
  /// pixels that changed are painted again, for a copy of the window's picture held while it shows.
  bool small_changes = false;
  /// Pages that are opened and closed all day leave some of their memory behind in the web process that ran them.
  /// Windows that name a process here share one of their own, which ends with the last of them, and everything left
  /// behind with it; the others share the host's.
  std::string web_process;
};

/// A drag out of a page: of files, or of nothing that a destination could take.
struct Drag {
  std::vector<std::filesystem::path> files;
  /// A PNG, and how many of its pixels make a point.
  std::string icon;
  double icon_scale = 1;
};

/// A window that shows one of the compiled-in pages and can never be led to another. It starts hidden; its page is
/// loaded and runs all the same.
class PageWindow {
 public:
  virtual ~PageWindow() = default;

  /// Restores the window, shows it and gives it the keyboard.
  virtual void present() = 0;
  virtual void hide() = 0;
  /// With the title bar, in screen points.
  virtual Rect frame() const = 0;
  virtual void move_to(Point top_left) = 0;
  /// Scripts run in order, once the page has loaded.
  virtual void run_script(std::string script) = 0;

  virtual const std::string& label() const = 0;
  virtual bool visible() const = 0;
  /// The X window, once there is one.
  virtual std::optional<WindowNumber> number() const = 0;
  /// An event for this window's page alone.
  virtual void send(std::string_view name, const json::Raw& payload) = 0;

  // For windows of managed kind.

  virtual void set_title(const std::string& title) = 0;
  /// Screen pixels to one point.
  virtual double scale_factor() const = 0;
  /// The frame's top-left corner with the size of the page's area (the frame without its title bar and borders), in
  /// points.
  virtual Rect placement() const = 0;
  /// Sizes the page's area, then moves the frame's top-left corner.
  virtual void set_placement(Rect placement) = 0;
  /// Whether the window has the keyboard.
  virtual bool focused() const = 0;

  // For windows of overlay kind.

  /// Position and size, in screen points.
  virtual void set_frame(Rect frame) = 0;
  /// Shows the window if it is hidden, without giving it the keyboard.
  virtual void show_without_focus() = 0;
  /// Restacks the host's windows at once.
  virtual void set_level(int level) = 0;
  /// Lets clicks and the wheel through to whatever lies below.
  virtual void set_ignores_mouse(bool ignores) = 0;
  /// Takes clicks only inside these parts of the window, in points from its top-left corner; elsewhere they go through.
  virtual void set_input_region(std::span<const Rect> parts) = 0;
  /// Directly below `other`, at `other`'s level.
  virtual void order_below(const PageWindow& other) = 0;
  /// Gives the window the keyboard while `on` is true; false gives it back to the window that had it.
  virtual void set_takes_keys(bool on) = 0;
  /// Whether display grabs leave the window out (see `ProtectedWindows`).
  virtual void set_protected(bool on) = 0;
  /// Drags with the button that is held. `ended` hears whether a destination took it; the page then gets the
  /// button's release, which the drag kept from it.
  virtual Result<> start_drag(Drag drag, std::function<void(bool dropped)> ended) = 0;
};

/// A line that the host draws itself, in points from its window's top-left corner, with round ends.
struct TrailSegment {
  Point from;
  Point to;
  double width = 1;
  /// From 0 to 1.
  double opacity = 1;
  bool operator==(const TrailSegment&) const = default;
};

/// An unmanaged window that lets every click through and shows lines that the host draws itself, in one colour, at
/// the drawn pointer's level. Without a graphics card a page's window is composed again on every change, which costs
/// the area of all that it shows; a change here costs only the parts that it touches. Display grabs leave it out, and
/// it is mapped only while it shows a line.
class TrailWindow {
 public:
  virtual ~TrailWindow() = default;

  /// Position and size, in screen points.
  virtual void set_frame(Rect frame) = 0;
  /// Whether it may show, directly below `above`, which stays on top of it.
  virtual void set_shown(bool shown, const PageWindow* above) = 0;
  /// In place of what it showed; red, green and blue.
  virtual void show_segments(std::vector<TrailSegment> segments, std::array<std::uint8_t, 3> color) = 0;
  virtual bool visible() const = 0;
  virtual std::optional<WindowNumber> number() const = 0;
};

struct TraySpec {
  std::string id;
  /// A template: only its alpha counts, and the platform chooses the colour.
  image::RgbaImage icon;
  std::string tooltip;
  std::vector<MenuEntry> menu;
  MenuHandler on_click;
  /// The item that the click which doesn't open the menu stands for.
  std::string secondary_click_id;
  /// Whether a panel of the desktop shows the icon, and so its menu: told once it is known, and then at each change.
  /// Many desktops have no such panel.
  std::function<void(bool shown)> on_shown;
};

class Tray {
 public:
  virtual ~Tray() = default;

  virtual Result<> set_icon(const image::RgbaImage& icon) = 0;
  virtual void set_tooltip(const std::string& text) = 0;
  virtual void set_label(std::string_view id, const std::string& label) = 0;
  /// For a check item.
  virtual void set_checked(std::string_view id, bool checked) = 0;
};

class Shell {
 public:
  struct Handlers {
    std::function<void(CommandCall)> on_command;
    /// The program was started a second time.
    std::function<void(bool has_visible_windows)> on_reopen;
    /// The program was started a second time to open a link, as it was given.
    std::function<void(std::string url)> on_open_url;
    /// A text field in one of the program's windows gained the keyboard, or the last one lost it: the keys that the
    /// operator types then belong to it.
    std::function<void(bool typing)> on_typing;
  };

  /// Every window and tray must be gone by now.
  virtual ~Shell() = default;

  /// Runs the main loop until `quit`, SIGTERM or SIGINT. Nothing is delivered before or after.
  virtual void run(Handlers handlers) = 0;
  /// Any thread.
  virtual void quit() = 0;
  /// Any thread. Jobs run on the main thread in the order of posting.
  virtual void post(std::move_only_function<void()> job) = 0;
  /// Any thread. Sends an event to the page of every window.
  virtual void emit(std::string_view name, const json::Raw& payload) = 0;
  /// Any thread. Sends an event to the window with this label, if it is open.
  virtual void send_to(std::string_view label, std::string_view name, const json::Raw& payload) = 0;
  /// Any thread. Sends an event to every window whose label begins with `prefix`.
  virtual void send_to_prefix(std::string_view prefix, std::string_view name, const json::Raw& payload) = 0;

  virtual Result<std::unique_ptr<PageWindow>> open_window(WindowSpec spec) = 0;
  virtual Result<std::unique_ptr<Tray>> open_tray(TraySpec spec) = 0;
  /// Shells without such windows give none, and the drawn pointer then shows no trail.
  virtual Result<std::unique_ptr<TrailWindow>> open_trail_window() { return fail("this shell draws no trails"); }
  /// Shown in every window, now and later.
  virtual void set_menu_bar(MenuBar bar) = 0;
  /// Enables, disables or marks an item of the menu bar, in every window; an id that the bar lacks is ignored.
  virtual void set_menu_item(std::string_view id, MenuItemState state) = 0;
  /// Whether the program's windows appear in the dock or taskbar.
  virtual void set_dock_visible(bool visible) = 0;
  /// Dark or light title bars and menus.
  virtual void set_dark_appearance(bool dark) = 0;
  virtual std::optional<Point> pointer_position() const = 0;
  /// Pages may then load the regular files below `folder` as `velnor-media://files/<path below it>`, and no others.
  virtual void serve_media(std::filesystem::path folder) = 0;
  /// Lets pages load files as "<prefix>/<name>": `resolve` answers the file for a bare name, or nothing, and is called
  /// on the main thread. Whatever it doesn't answer is as unknown as a page that doesn't exist.
  using FileResolver = std::function<std::optional<std::filesystem::path>(std::string_view name)>;
  virtual void serve_files(std::string prefix, FileResolver resolve) {
    static_cast<void>(prefix);
    static_cast<void>(resolve);
  }
};

struct ShellSpec {
  std::string name;
  std::string version;
  std::span<const EmbeddedFile> pages;
  /// The application's icon, as a PNG file.
  std::string_view icon;
  /// Lets a WebDriver control the pages.
  bool allow_automation = false;
  /// Where windows go that ask to be protected. Outlives the shell.
  ProtectedWindows* protected_windows = nullptr;
  /// When the program already runs: handed to it instead of asking it to reopen.
  std::optional<std::string> open_url;
  /// Where the pages keep what they store, such as their local storage. Without one it lasts for this run only.
  std::optional<std::filesystem::path> web_data;
};

/// Makes the calling thread the main thread. The shell is null when the program already runs on this desktop: that
/// one has then been asked to reopen, or to open `open_url`.
Result<std::unique_ptr<Shell>> open_shell(ShellSpec spec);

}  // namespace velnor::platform
