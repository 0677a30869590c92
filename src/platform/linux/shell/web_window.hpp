#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/glib.hpp"
#include "platform/linux/shell/changed_pixels.hpp"
#include "platform/shell.hpp"

namespace velnor::platform::gtk {

struct MenuBuilder;

/// One web view in a top-level window: a managed one with a menu bar, or an unmanaged popup that shows through
/// wherever its page is transparent (`WindowKind::overlay`).
class WebWindow final : public PageWindow {
 public:
  struct Owner {
    std::function<void(GtkWindow* parent)> show_about;
    std::function<void(WebWindow*)> on_destroyed;
    /// An overlay's place among the host's own windows changed: `below` is null, or the window to go directly under.
    std::function<void(WebWindow*, const WebWindow* below)> on_restack;
    ProtectedWindows* protected_windows = nullptr;
    /// Whether a text field of the window's page has the keyboard, at each change.
    std::function<void(WebWindow*, bool typing)> on_typing;
  };

  /// Takes `view` over.
  WebWindow(WindowSpec spec, WebKitWebView* view, Owner owner);
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;
  ~WebWindow() override;

  void present() override;
  void hide() override;
  Rect frame() const override;
  void move_to(Point top_left) override;
  void run_script(std::string script) override;
  /// Runs the script that hands the event `name` to the page, unless the page said that it listens to other events
  /// alone.
  void run_event(std::string_view name, std::string script);

  const std::string& label() const override { return spec_.label; }
  bool visible() const override;
  std::optional<WindowNumber> number() const override;
  void send(std::string_view name, const json::Raw& payload) override;

  void set_frame(Rect frame) override;
  void show_without_focus() override;
  void set_level(int level) override;
  void set_ignores_mouse(bool ignores) override;
  void set_input_region(std::span<const Rect> parts) override;
  void order_below(const PageWindow& other) override;
  void set_takes_keys(bool on) override;
  void set_protected(bool on) override;
  Result<> start_drag(Drag drag, std::function<void(bool dropped)> ended) override;

  void set_title(const std::string& title) override;
  double scale_factor() const override { return scale(); }
  Rect placement() const override;
  void set_placement(Rect placement) override;
  bool focused() const override;

  WindowKind kind() const { return spec_.kind; }
  int level() const { return level_; }
  /// The root's child that holds this window: its frame, when a window manager gave it one.
  std::optional<WindowNumber> top_level() const;
  void set_in_taskbar(bool shown);
  void set_menu_bar(const MenuBar& bar);
  void set_menu_item(std::string_view id, const MenuItemState& state);

 private:
  GtkWindow* window() const { return GTK_WINDOW(window_.get()); }
  int scale() const { return gtk_widget_get_scale_factor(window_.get()); }
  void make_overlay();
  void watch_page();
  void on_load(WebKitLoadEvent event);
  /// The page named more events that it listens to, or said that it listens to all.
  void on_heard(std::optional<std::vector<std::string>> names);
  bool hears(std::string_view event) const { return !heard_ || heard_->contains(event); }
  /// The page said whether one of its text fields has the keyboard.
  void on_typing(bool typing);
  void on_process_ended(WebKitWebProcessTerminationReason reason);
  void load_again();
  /// A page that was given up is tried again when its window is shown: someone wants to see it.
  void revive();
  void perform(StandardItem item);
  void edit(const char* command);
  void take_keys();
  /// Where a protected window shows, for the display grabs.
  void tell_shown(std::optional<Rect> bounds);
  void moving(Rect to, const std::function<void()>& move);
  void move_window(Point top_left);
  /// Where it was last asked to be, which the window system may not have caught up with.
  Rect placed() const { return placed_.value_or(frame()); }

  WindowSpec spec_;
  Owner owner_;
  Handle<GtkWidget, gtk_widget_destroy> window_;
  glib::Object<GtkAccelGroup> accelerators_;
  GtkWidget* column_;
  GtkWidget* menu_bar_ = nullptr;
  /// Its check items' handlers refer to it, so it lives as long as the bar.
  std::unique_ptr<MenuBuilder> menu_builder_;
  WebKitWebView* view_;
  /// Where the page is: where the view was sent, or went since.
  std::string address_;
  bool loaded_ = false;
  /// How often its web process ended since the page last finished loading.
  int ends_ = 0;
  /// Its web process ended too often before the page could load: it has none until the window is shown again, and
  /// what is sent to it meanwhile is dropped rather than kept for a page that may never run it.
  bool given_up_ = false;
  /// The main loop's source that loads the page again.
  guint pending_load_ = 0;
  /// Each with the event that it hands over, if it does.
  std::vector<std::pair<std::optional<std::string>, std::string>> waiting_scripts_;
  /// The events that the page listens to, as it said since it was last committed: none until it says, or once it
  /// listens to them all, and then it is sent everything.
  std::optional<std::set<std::string, std::less<>>> heard_;
  bool hears_everything_ = false;
  /// As the page last told, until its document or process goes.
  bool typing_ = false;

  int level_ = window_level::overlay;
  bool protected_ = false;
  std::optional<Rect> placed_;
  bool takes_keys_ = false;
  /// Who had the keyboard before this window took it.
  std::optional<WindowNumber> focus_before_;
  /// Paints again only what the view changed, for a window opened to show small changes.
  std::unique_ptr<ChangedPixels> changed_;
};

/// The root's child that holds `window`; nothing when it is gone.
std::optional<WindowNumber> top_level_of(WindowNumber window);

}  // namespace velnor::platform::gtk
