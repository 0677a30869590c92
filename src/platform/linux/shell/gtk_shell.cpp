#include <glib-unix.h>

#include <algorithm>
#include <csignal>
#include <ranges>
#include <set>

#include "base/env.hpp"
#include "base/logging.hpp"
#include "platform/linux/shell/callbacks.hpp"
#include "platform/linux/shell/glib_log.hpp"
#include "platform/linux/shell/indicator.hpp"
#include "platform/linux/shell/menus.hpp"
#include "platform/linux/shell/page_host.hpp"
#include "platform/linux/shell/stacking.hpp"
#include "platform/linux/shell/trail_window.hpp"
#include "platform/linux/shell/web_window.hpp"

// Last, for Xlib's macros.
#include <gdk/gdkx.h>

#include <X11/Xatom.h>

namespace velnor::platform {
namespace gtk {
namespace {

constexpr logging::Logger kLog{"velnor::platform::shell"};
/// What a second start asks of the first, with a link's text.
constexpr const char* kOpenUrlAction = "open-url";

/// Calls `quit` from the main loop when the process gets a signal.
class QuitOnSignal {
 public:
  QuitOnSignal(int signal, Shell& shell) : source_(g_unix_signal_add(signal, &QuitOnSignal::fire, &shell)) {}
  QuitOnSignal(const QuitOnSignal&) = delete;
  QuitOnSignal& operator=(const QuitOnSignal&) = delete;
  ~QuitOnSignal() { g_source_remove(source_); }

 private:
  static gboolean fire(gpointer shell) {
    static_cast<Shell*>(shell)->quit();
    return G_SOURCE_CONTINUE;
  }

  guint source_;
};

void set_default_icon(std::string_view png) {
  const auto stream =
      glib::Object<GInputStream>::adopt(g_memory_input_stream_new_from_data(png.data(), std::ssize(png), nullptr));
  const auto icon = glib::Object<GdkPixbuf>::adopt(gdk_pixbuf_new_from_stream(stream.get(), nullptr, nullptr));
  if (icon) gtk_window_set_default_icon(icon.get());
}

class GtkShell final : public Shell {
 public:
  GtkShell(ShellSpec spec, glib::Object<GApplication> instance)
      : spec_(std::move(spec)),
        instance_(std::move(instance)),
        loop_(g_main_loop_new(nullptr, FALSE)),
        pages_(
            spec_.pages, spec_.allow_automation, [this](CommandCall call) { handlers_.on_command(std::move(call)); },
            spec_.web_data) {
    set_default_icon(spec_.icon);
    connect(instance_.get(), "activate",
            [this] { handlers_.on_reopen(std::ranges::any_of(windows_, &WebWindow::visible)); });
    listen_for_links();
  }

  /// A second start hands its link over as an action's text, so that it arrives as it was given.
  void listen_for_links() {
    const auto action = glib::Object<GSimpleAction>::adopt(g_simple_action_new(kOpenUrlAction, G_VARIANT_TYPE_STRING));
    connect(action.get(), "activate", this, [](GSimpleAction*, GVariant* parameter, GtkShell* self) {
      if (parameter && self->handlers_.on_open_url)
        self->handlers_.on_open_url(g_variant_get_string(parameter, nullptr));
    });
    g_action_map_add_action(G_ACTION_MAP(instance_.get()), G_ACTION(action.get()));
  }

  void run(Handlers handlers) override {
    handlers_ = std::move(handlers);
    g_main_loop_run(loop_.get());
    // The windows that close as the program ends tell nobody that their fields lost the keyboard.
    handlers_.on_typing = {};
  }

  // Posted, so that it also holds when the loop has not started yet.
  void quit() override {
    post([this] { g_main_loop_quit(loop_.get()); });
  }

  void post(std::move_only_function<void()> job) override { gtk::post(std::move(job)); }

  void emit(std::string_view name, const json::Raw& payload) override {
    post([this, name = std::string(name), script = PageHost::event_script(name, payload)] {
      for (WebWindow* window : windows_) window->run_event(name, script);
    });
  }

  void send_to(std::string_view label, std::string_view name, const json::Raw& payload) override {
    post([this, label = std::string(label), name = std::string(name), script = PageHost::event_script(name, payload)] {
      const auto found = std::ranges::find(windows_, label, &WebWindow::label);
      if (found != windows_.end()) (*found)->run_event(name, script);
    });
  }

  void send_to_prefix(std::string_view prefix, std::string_view name, const json::Raw& payload) override {
    post(
        [this, prefix = std::string(prefix), name = std::string(name), script = PageHost::event_script(name, payload)] {
          for (WebWindow* window : windows_) {
            if (window->label().starts_with(prefix)) window->run_event(name, script);
          }
        });
  }

  Result<std::unique_ptr<PageWindow>> open_window(WindowSpec spec) override {
    if (!spec.label.empty() && std::ranges::count(windows_, spec.label, &WebWindow::label) > 0) {
      return fail("a window labelled \"{}\" is already open", spec.label);
    }
    const bool overlay = spec.kind == WindowKind::overlay;
    if (overlay) warn_if_opaque();
    const PageHost::Drawing drawing = !overlay              ? PageHost::Drawing::software
                                      : spec.small_repaints ? PageHost::Drawing::see_through_partial
                                                            : PageHost::Drawing::see_through;
    WebKitWebView* view = TRY(pages_.create_view(spec.page, spec.label, drawing, spec.web_process));
    auto window = std::make_unique<WebWindow>(
        std::move(spec), view,
        WebWindow::Owner{.show_about = [this](GtkWindow* parent) { show_about(parent); },
                         .on_destroyed = [this](WebWindow* gone) { forget(gone); },
                         .on_restack = [this](WebWindow* moved, const WebWindow* below) { restack(moved, below); },
                         .protected_windows = spec_.protected_windows,
                         .on_typing = [this](WebWindow* window, bool typing) { on_typing(window, typing); }});
    window->set_menu_bar(menu_bar_);
    window->set_in_taskbar(dock_visible_);
    windows_.push_back(window.get());
    if (overlay) stacking_.raise(window.get(), window->level());
    return window;
  }

  Result<std::unique_ptr<TrailWindow>> open_trail_window() override {
    warn_if_opaque();
    auto window = std::make_unique<GtkTrailWindow>(GtkTrailWindow::Owner{
        .on_restack = [this](GtkTrailWindow* shown, const PageWindow* above) { restack_trail(shown, above); },
        .on_destroyed = [this](GtkTrailWindow* gone) { forget_trail(gone); },
        .protected_windows = spec_.protected_windows});
    trails_.push_back(window.get());
    stacking_.raise(window.get(), window_level::pointer);
    return window;
  }

  Result<std::unique_ptr<Tray>> open_tray(TraySpec spec) override { return open_indicator(std::move(spec)); }

  void set_menu_bar(MenuBar bar) override {
    menu_bar_ = std::move(bar);
    for (WebWindow* window : windows_) window->set_menu_bar(menu_bar_);
  }

  void set_menu_item(std::string_view id, MenuItemState state) override {
    gtk::set_menu_item(menu_bar_.menus, id, state);
    for (WebWindow* window : windows_) window->set_menu_item(id, state);
  }

  void set_dock_visible(bool visible) override {
    dock_visible_ = visible;
    for (WebWindow* window : windows_) window->set_in_taskbar(visible);
  }

  void set_dark_appearance(bool dark) override {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", static_cast<gboolean>(dark), nullptr);
  }

  void serve_files(std::string prefix, FileResolver resolve) override {
    pages_.serve_files(std::move(prefix), std::move(resolve));
  }

  std::optional<Point> pointer_position() const override {
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    if (pointer == nullptr) return std::nullopt;
    Point position;
    gdk_device_get_position_double(pointer, nullptr, &position.x, &position.y);
    const int scale = gdk_window_get_scale_factor(gdk_get_default_root_window());
    return Point{position.x * scale, position.y * scale};
  }

  void serve_media(std::filesystem::path folder) override { pages_.serve_media(std::move(folder)); }

 private:
  void show_about(GtkWindow* parent) const {
    gtk_show_about_dialog(parent, "version", spec_.version.c_str(), "logo", nullptr, nullptr);
  }

  void forget(WebWindow* gone) {
    std::erase(windows_, gone);
    stacking_.remove(gone);
    on_typing(gone, false);
  }

  void on_typing(WebWindow* window, bool typing) {
    const bool before = !typing_.empty();
    if (typing) {
      typing_.insert(window);
    } else {
      typing_.erase(window);
    }
    if (before != !typing_.empty() && handlers_.on_typing) handlers_.on_typing(!typing_.empty());
  }

  void forget_trail(GtkTrailWindow* gone) {
    std::erase(trails_, gone);
    stacking_.remove(gone);
  }

  void restack_trail(GtkTrailWindow* trail, const PageWindow* above) {
    const auto* page = dynamic_cast<const WebWindow*>(above);
    if (page != nullptr && std::ranges::find(windows_, page) != windows_.end())
      stacking_.place_below(trail, page, window_level::pointer);
    if (trail->visible()) restack(nullptr, nullptr);
  }

  /// The X window of one of the stacked windows, while it is mapped.
  std::optional<WindowNumber> shown_number(Stacking::Key key) const {
    const auto trail =
        std::ranges::find(trails_, key, [](const GtkTrailWindow* window) -> Stacking::Key { return window; });
    if (trail != trails_.end()) return (*trail)->visible() ? (*trail)->number() : std::nullopt;
    const auto* window = static_cast<const WebWindow*>(key);
    return window->visible() ? window->number() : std::nullopt;
  }

  void warn_if_opaque() {
    if (gdk_screen_is_composited(gdk_screen_get_default()) || std::exchange(warned_opaque_, true)) return;
    kLog.warn("no compositor is running, so the overlay windows hide what is below them");
  }

  /// X has no levels: every overlay above the lowered ones is raised, in order, over all other windows, and the
  /// lowered ones go directly below whichever of the host's windows has the keyboard, or else below the window that the
  /// window manager made active, so that the windows brought to the front from then on come above them too.
  void restack(WebWindow* moved, const WebWindow* below) {
    if (moved != nullptr) {
      if (below != nullptr) {
        stacking_.place_below(moved, below, moved->level());
      } else {
        stacking_.raise(moved, moved->level());
      }
    }
    // The toolkit's own popups belong to the pointer or the keys of the moment, whatever window they came from.
    std::vector<Window> raised = shown_toolkit_popups();
    std::vector<Window> lowered;
    for (const auto& [key, level] : std::views::reverse(stacking_.bottom_up())) {
      if (const auto number = shown_number(key)) (level > window_level::lowered ? raised : lowered).push_back(*number);
    }
    ::Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    gdk_x11_display_error_trap_push(gdk_display_get_default());
    if (!raised.empty()) {
      XRaiseWindow(display, raised.front());
      XRestackWindows(display, raised.data(), static_cast<int>(raised.size()));
    }
    if (const auto focused = focused_top_level().or_else([&] { return active_top_level(); });
        focused && !lowered.empty()) {
      std::erase(lowered, *focused);
      lowered.insert(lowered.begin(), *focused);
      XRestackWindows(display, lowered.data(), static_cast<int>(lowered.size()));
    }
    gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
  }

  /// The toolkit's tooltips, menus and lists of choices that are up, such as a page's tooltip.
  static std::vector<Window> shown_toolkit_popups() {
    std::vector<Window> popups;
    const Handle<GList, g_list_free> toplevels(gtk_window_list_toplevels());
    for (const GList* item = toplevels.get(); item != nullptr; item = item->next) {
      auto* window = GTK_WINDOW(item->data);
      const GdkWindowTypeHint hint = gtk_window_get_type_hint(window);
      const bool popup = hint == GDK_WINDOW_TYPE_HINT_TOOLTIP || hint == GDK_WINDOW_TYPE_HINT_POPUP_MENU ||
                         hint == GDK_WINDOW_TYPE_HINT_DROPDOWN_MENU || hint == GDK_WINDOW_TYPE_HINT_COMBO;
      GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window));
      if (popup && shown != nullptr && gtk_widget_get_mapped(GTK_WIDGET(window)))
        popups.push_back(GDK_WINDOW_XID(shown));
    }
    return popups;
  }

  /// Asks the server rather than the toolkit, which learns of a change of focus only later.
  std::optional<WindowNumber> focused_top_level() const {
    Window focused = None;
    int revert = 0;
    XGetInputFocus(gdk_x11_display_get_xdisplay(gdk_display_get_default()), &focused, &revert);
    if (focused == None || focused == PointerRoot) return std::nullopt;
    const auto top = top_level_of(static_cast<WindowNumber>(focused));
    const bool ours =
        std::ranges::any_of(windows_, [&](const WebWindow* window) { return window->top_level() == top; });
    return ours ? top : std::nullopt;
  }

  /// The frame of the window that the window manager calls active, whoever's it is; none without a window manager.
  static std::optional<WindowNumber> active_top_level() {
    ::Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    const auto status =
        XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False), 0, 1,
                           False, XA_WINDOW, &type, &format, &count, &left, &data);
    const ScopeExit free_data([&] {
      if (data != nullptr) XFree(data);
    });
    if (status != Success || type != XA_WINDOW || format != 32 || count != 1) return std::nullopt;
    const auto active = *reinterpret_cast<const unsigned long*>(data);
    if (active == None) return std::nullopt;
    return top_level_of(static_cast<WindowNumber>(active));
  }

  ShellSpec spec_;
  /// Holds the name on the session bus that makes this the one instance.
  glib::Object<GApplication> instance_;
  Handle<GMainLoop, g_main_loop_unref> loop_;
  Handlers handlers_;
  PageHost pages_;
  MenuBar menu_bar_;
  bool dock_visible_ = false;
  std::vector<WebWindow*> windows_;
  /// Those whose page says that a text field of its has the keyboard.
  std::set<WebWindow*> typing_;
  std::vector<GtkTrailWindow*> trails_;
  Stacking stacking_;
  bool warned_opaque_ = false;
  QuitOnSignal on_terminate_{SIGTERM, *this};
  QuitOnSignal on_interrupt_{SIGINT, *this};
};

}  // namespace
}  // namespace gtk

Result<std::unique_ptr<Shell>> open_shell(ShellSpec spec) {
  // The web engine opens its remote control for whoever sets these.
  if (!spec.allow_automation) {
    g_unsetenv("WEBKIT_INSPECTOR_SERVER");
    g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  }
  // The engine's web processes read this as they start. Without a GPU, its painting through GL takes seconds over a
  // view's first frames and holds about 100 MB more; composited views stay composited, so what they clear still shows
  // what is below. Whoever starts the program may choose otherwise.
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  const std::string id(env::kAppId);
  g_set_prgname(id.c_str());
  g_set_application_name(spec.name.c_str());
  gdk_set_allowed_backends("x11");
  gtk::forward_glib_log();
  if (!gtk_init_check(nullptr, nullptr)) {
    return fail("cannot open the X11 display (DISPLAY is \"{}\")", env::get("DISPLAY").value_or(""));
  }
  gdk_set_program_class(spec.name.c_str());

  auto instance = glib::Object<GApplication>::adopt(g_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  glib::ErrorSlot error;
  if (!g_application_register(instance.get(), nullptr, error.out())) return error.fail();
  if (!g_application_get_is_remote(instance.get())) {
    return std::make_unique<gtk::GtkShell>(std::move(spec), std::move(instance));
  }
  if (spec.open_url) {
    g_action_group_activate_action(G_ACTION_GROUP(instance.get()), gtk::kOpenUrlAction,
                                   g_variant_new_string(spec.open_url->c_str()));
  } else {
    g_application_activate(instance.get());
  }
  g_dbus_connection_flush_sync(g_application_get_dbus_connection(instance.get()), nullptr, nullptr);
  gdk_notify_startup_complete();
  return nullptr;
}

}  // namespace velnor::platform
