#include "platform/linux/shell/web_window.hpp"

#include <algorithm>
#include <cmath>

#include "base/logging.hpp"
#include "base/numbers.hpp"
#include "platform/linux/shell/callbacks.hpp"
#include "platform/linux/shell/menus.hpp"
#include "platform/linux/shell/page_host.hpp"
#include "platform/screen.hpp"

// Last, for Xlib's macros.
#include <gdk/gdkx.h>

namespace velnor::platform::gtk {
namespace {

constexpr logging::Logger kLog{"velnor::platform::shell"};

/// A page is loaded again each time that its web process ends, but one whose process ended this many times in a row
/// before the page had loaded would only go on dying. More than once, as the host's pages share their web process:
/// what ends it for one ends the loads of all the others.
constexpr int kLoadsAfterEnds = 4;

/// Nothing while the view has no address, as after its web process ended.
std::optional<std::string> address_of(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri != nullptr && *uri != '\0' ? std::optional<std::string>(uri) : std::nullopt;
}

bool has_state(GtkWidget* window, GdkWindowState state) {
  return (gdk_window_get_state(gtk_widget_get_window(window)) & state) != 0;
}

/// X errors of a window that vanished in between are of no interest.
class IgnoredErrors {
 public:
  IgnoredErrors() { gdk_x11_display_error_trap_push(gdk_display_get_default()); }
  IgnoredErrors(const IgnoredErrors&) = delete;
  IgnoredErrors& operator=(const IgnoredErrors&) = delete;
  ~IgnoredErrors() { gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default()); }
};

::Display* x_display() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

/// An edge that a page gives, in whole pixels. A page may send any number, and X keeps a shape's corners and sizes in
/// 16 bits, so what lies farther than any screen reaches is cut there.
int pixel_edge(double edge) {
  constexpr double kFarthest = 1 << 14;
  return round_to<int>(std::clamp(edge, -kFarthest, kFarthest));
}

/// Clears the window's own pixels, so that only what the page paints shows.
gboolean draw_nothing(GtkWidget*, cairo_t* cairo, gpointer) {
  cairo_save(cairo);
  cairo_set_source_rgba(cairo, 0, 0, 0, 0);
  cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cairo);
  cairo_restore(cairo);
  return FALSE;
}

}  // namespace

WebWindow::WebWindow(WindowSpec spec, WebKitWebView* view, Owner owner)
    : spec_(std::move(spec)),
      owner_(std::move(owner)),
      window_(gtk_window_new(spec_.kind == WindowKind::overlay ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL)),
      accelerators_(glib::Object<GtkAccelGroup>::adopt(gtk_accel_group_new())),
      column_(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0)),
      view_(view),
      address_(address_of(view).value_or("")) {
  gtk_window_set_title(window(), spec_.title.c_str());
  gtk_window_set_default_size(window(), spec_.size.width, spec_.size.height);
  gtk_window_add_accel_group(window(), accelerators_.get());
  gtk_widget_set_size_request(column_, spec_.min_size.width, spec_.min_size.height);
  // The window's own colour shows until the page has painted, instead of a flash of white.
  const GdkRGBA transparent{};
  webkit_web_view_set_background_color(view_, &transparent);
  gtk_box_pack_end(GTK_BOX(column_), GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window()), column_);
  gtk_widget_show_all(column_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));

  connect(window(), "delete-event", this, [](GtkWidget*, GdkEvent*, WebWindow* self) -> gboolean {
    if (self->spec_.on_close_request) self->spec_.on_close_request();
    return TRUE;
  });
  if (spec_.kind == WindowKind::overlay) make_overlay();
  if (spec_.on_focus) {
    connect(window(), "notify::is-active", this, [](GtkWindow* window, GParamSpec*, WebWindow* self) {
      self->spec_.on_focus(gtk_window_is_active(window));
    });
  }
  watch_page();
}

WebWindow::~WebWindow() {
  if (pending_load_ != 0) g_source_remove(pending_load_);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_), this);
  set_protected(false);
  set_takes_keys(false);
  owner_.on_destroyed(this);
}

/// A popup: the window manager never frames, focuses, lists or hides it, so it is on every workspace and out of the
/// switcher. Realized at once, so that it has its number before it is first shown.
void WebWindow::make_overlay() {
  GdkScreen* screen = gtk_widget_get_screen(window_.get());
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window_.get(), rgba);
  gtk_widget_set_app_paintable(window_.get(), TRUE);
  if (!spec_.small_changes) {
    g_signal_connect(window_.get(), "draw", G_CALLBACK(draw_nothing), nullptr);
  } else {
    changed_ = std::make_unique<ChangedPixels>(window_.get(), GTK_WIDGET(view_));
    connect(window_.get(), "draw", this, [](GtkWidget*, cairo_t* cairo, WebWindow* self) -> gboolean {
      self->changed_->paint(cairo);
      return TRUE;
    });
  }
  gtk_window_set_resizable(window(), FALSE);
  gtk_widget_set_size_request(column_, 1, 1);
  gtk_widget_realize(window_.get());
  gdk_window_set_override_redirect(gtk_widget_get_window(window_.get()), TRUE);
  if (!spec_.keys_on_click) return;
  // Whoever had the keyboard before the click is not asked back later: the next click elsewhere takes it.
  connect(view_, "button-press-event", this, [](GtkWidget*, GdkEvent*, WebWindow* self) -> gboolean {
    self->focus_before_.reset();
    self->take_keys();
    return FALSE;
  });
}

void WebWindow::watch_page() {
  connect(view_, "load-changed", this,
          [](WebKitWebView*, WebKitLoadEvent event, WebWindow* self) { self->on_load(event); });
  // Also a change of the part after "#", by which Settings shows one of its sections.
  connect(view_, "notify::uri", this, [](WebKitWebView* view, GParamSpec*, WebWindow* self) {
    if (auto address = address_of(view)) self->address_ = std::move(*address);
  });
  connect(webkit_web_view_get_user_content_manager(view_), PageHost::kHeardSignal, this,
          [](WebKitUserContentManager*, WebKitJavascriptResult* message, WebWindow* self) {
            self->on_heard(PageHost::heard_names(message));
          });
  connect(webkit_web_view_get_user_content_manager(view_), PageHost::kTypingSignal, this,
          [](WebKitUserContentManager*, WebKitJavascriptResult* message, WebWindow* self) {
            self->on_typing(jsc_value_to_boolean(webkit_javascript_result_get_js_value(message)));
          });
  connect(view_, "web-process-terminated", this,
          [](WebKitWebView*, WebKitWebProcessTerminationReason reason, WebWindow* self) {
            self->on_process_ended(reason);
          });
}

void WebWindow::on_typing(bool typing) {
  if (std::exchange(typing_, typing) != typing && owner_.on_typing) owner_.on_typing(this, typing);
}

void WebWindow::on_load(WebKitLoadEvent event) {
  // A new document names its events anew.
  if (event == WEBKIT_LOAD_COMMITTED) {
    heard_.reset();
    hears_everything_ = false;
    on_typing(false);
  }
  loaded_ = event == WEBKIT_LOAD_FINISHED;
  if (!loaded_) return;
  ends_ = 0;
  for (auto& [event_name, script] : std::exchange(waiting_scripts_, {})) {
    if (event_name) {
      run_event(*event_name, std::move(script));
    } else {
      run_script(std::move(script));
    }
  }
}

void WebWindow::on_heard(std::optional<std::vector<std::string>> names) {
  if (hears_everything_) return;
  if (!names) {
    hears_everything_ = true;
    heard_.reset();
    return;
  }
  if (!heard_) heard_.emplace();
  heard_->insert(std::make_move_iterator(names->begin()), std::make_move_iterator(names->end()));
}

void WebWindow::on_process_ended(WebKitWebProcessTerminationReason reason) {
  on_typing(false);
  if (std::exchange(loaded_, false)) ends_ = 0;
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "it used too much memory"
                    : reason == WEBKIT_WEB_PROCESS_CRASHED             ? "its web process crashed"
                                                                       : "it was ended";
  if (++ends_ > kLoadsAfterEnds) {
    given_up_ = true;
    const auto dropped = std::exchange(waiting_scripts_, {}).size();
    kLog.error(
        "the page of \"{}\" is given up until its window is shown ({}): its web process ended {} times before it "
        "had loaded, and the {} scripts that waited for it are dropped",
        spec_.label, why, ends_, dropped);
    return;
  }
  kLog.warn("the page of \"{}\" stopped ({}); loading it again", spec_.label, why);
  load_again();
}

/// By its address: the engine's own reload does nothing for a view whose load never committed, nor for the view that
/// others share a web process with, once one of those has been loaded again. And from the main loop, once the engine
/// has told every page of the process that ended, so that none is loaded into a process that the engine still counts.
void WebWindow::load_again() {
  if (pending_load_ != 0) return;
  pending_load_ = g_idle_add(
      [](gpointer data) -> gboolean {
        auto* self = static_cast<WebWindow*>(data);
        self->pending_load_ = 0;
        webkit_web_view_load_uri(self->view_, self->address_.c_str());
        return G_SOURCE_REMOVE;
      },
      this);
}

void WebWindow::revive() {
  if (!std::exchange(given_up_, false)) return;
  ends_ = 0;
  kLog.info("the page of \"{}\" is loaded again, as its window is shown", spec_.label);
  load_again();
}

void WebWindow::present() {
  revive();
  if (spec_.kind == WindowKind::overlay) {
    show_without_focus();
    return set_takes_keys(true);
  }
  gtk_widget_realize(window_.get());
  gtk_window_deiconify(window());
  GdkWindow* const shown = gtk_widget_get_window(window_.get());
  // Without the current time, the window manager takes this for stealing the focus.
  const guint32 now = gdk_x11_get_server_time(shown);
  const bool mapped = visible();
  gtk_window_present_with_time(window(), now);
  // A window manager that keeps windows from stealing the focus maps a window that no launch of its own announced
  // below the window in front, as the person may be working there. Asked to activate it once it maps, with the time,
  // it brings it to the front, unless the person clicked another program's window in the last moment.
  if (!mapped) gdk_window_focus(shown, now);
}

void WebWindow::hide() {
  if (spec_.kind == WindowKind::overlay) {
    gtk_widget_hide(window_.get());
    // Grabs may read the plain screen again once the server has taken the window away, not before.
    if (protected_) gdk_display_sync(gdk_display_get_default());
    return tell_shown(std::nullopt);
  }
  // A window manager forgets the place of a hidden window.
  const Rect place = frame();
  gtk_widget_hide(window_.get());
  move_window({place.x, place.y});
}

Rect WebWindow::frame() const {
  GdkRectangle frame{};
  if (visible() && spec_.kind == WindowKind::managed) {
    gdk_window_get_frame_extents(gtk_widget_get_window(window_.get()), &frame);
  } else {
    gtk_window_get_position(window(), &frame.x, &frame.y);
    gtk_window_get_size(window(), &frame.width, &frame.height);
  }
  const double scale = gtk_widget_get_scale_factor(window_.get());
  return {frame.x * scale, frame.y * scale, frame.width * scale, frame.height * scale};
}

void WebWindow::move_to(Point top_left) {
  const Rect before = placed();
  moving({top_left.x, top_left.y, before.width, before.height}, [&] { move_window(top_left); });
}

void WebWindow::move_window(Point top_left) {
  gtk_window_move(window(), static_cast<int>(top_left.x / scale()), static_cast<int>(top_left.y / scale()));
}

/// While a protected window moves, grabs of where it was and of where it goes both leave it out.
void WebWindow::moving(Rect to, const std::function<void()>& move) {
  const Rect before = placed();
  placed_ = to;
  const bool tells = protected_ && spec_.kind == WindowKind::overlay && visible() && before != to;
  if (tells) tell_shown(bounding(before, to));
  move();
  if (!tells) return;
  gdk_display_sync(gdk_display_get_default());
  tell_shown(to);
}

void WebWindow::run_script(std::string script) {
  if (given_up_) return;
  if (!loaded_) {
    waiting_scripts_.emplace_back(std::nullopt, std::move(script));
    return;
  }
  webkit_web_view_evaluate_javascript(view_, script.data(), std::ssize(script), nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

void WebWindow::run_event(std::string_view name, std::string script) {
  if (given_up_) return;
  if (!loaded_) {
    waiting_scripts_.emplace_back(std::string(name), std::move(script));
    return;
  }
  if (hears(name)) run_script(std::move(script));
}

bool WebWindow::visible() const { return gtk_widget_get_visible(window_.get()); }

std::optional<WindowNumber> WebWindow::number() const {
  GdkWindow* window = gtk_widget_get_window(window_.get());
  if (window == nullptr) return std::nullopt;
  return static_cast<WindowNumber>(GDK_WINDOW_XID(window));
}

void WebWindow::send(std::string_view name, const json::Raw& payload) {
  run_event(name, PageHost::event_script(name, payload));
}

void WebWindow::set_frame(Rect frame) {
  moving(frame, [&] {
    const double scale = this->scale();
    move_window({frame.x, frame.y});
    const int width = std::max(static_cast<int>(std::lround(frame.width / scale)), 1);
    const int height = std::max(static_cast<int>(std::lround(frame.height / scale)), 1);
    gtk_window_resize(window(), width, height);
    // A popup has no window manager to wait for: its size can be the one asked for at once.
    if (spec_.kind == WindowKind::overlay) {
      gtk_widget_set_size_request(window_.get(), width, height);
      gdk_window_resize(gtk_widget_get_window(window_.get()), width, height);
    }
  });
}

void WebWindow::show_without_focus() {
  revive();
  if (visible()) return;
  tell_shown(placed());
  gtk_widget_show(window_.get());
  if (spec_.kind != WindowKind::overlay) return;
  // Mapping puts a popup where it was first shown, not where it was moved to while hidden.
  if (placed_) {
    move_window({placed_->x, placed_->y});
    gdk_window_move(gtk_widget_get_window(window_.get()), static_cast<int>(placed_->x / scale()),
                    static_cast<int>(placed_->y / scale()));
  }
  owner_.on_restack(this, nullptr);
  if (takes_keys_) take_keys();
}

void WebWindow::set_level(int level) {
  const bool changed = std::exchange(level_, level) != level;
  if (spec_.kind == WindowKind::overlay) owner_.on_restack(changed ? this : nullptr, nullptr);
}

void WebWindow::set_ignores_mouse(bool ignores) {
  if (!ignores) return gtk_widget_input_shape_combine_region(window_.get(), nullptr);
  const Handle<cairo_region_t, cairo_region_destroy> nowhere(cairo_region_create());
  gtk_widget_input_shape_combine_region(window_.get(), nowhere.get());
}

void WebWindow::set_input_region(std::span<const Rect> parts) {
  const Handle<cairo_region_t, cairo_region_destroy> region(cairo_region_create());
  for (const Rect& part : parts) {
    const int left = pixel_edge(std::floor(part.x));
    const int top = pixel_edge(std::floor(part.y));
    const cairo_rectangle_int_t rectangle{left, top, pixel_edge(std::ceil(part.right())) - left,
                                          pixel_edge(std::ceil(part.bottom())) - top};
    if (rectangle.width > 0 && rectangle.height > 0) cairo_region_union_rectangle(region.get(), &rectangle);
  }
  gtk_widget_input_shape_combine_region(window_.get(), region.get());
}

void WebWindow::order_below(const PageWindow& other) {
  const auto* below = dynamic_cast<const WebWindow*>(&other);
  if (below == nullptr || below == this || spec_.kind != WindowKind::overlay) return;
  level_ = below->level_;
  owner_.on_restack(this, below);
}

void WebWindow::set_takes_keys(bool on) {
  if (std::exchange(takes_keys_, on) == on) return;
  if (on) return take_keys();
  const auto had = std::exchange(focus_before_, std::nullopt);
  const auto self = number();
  if (!had || !self) return;
  const IgnoredErrors ignored;
  Window focused = None;
  int revert = 0;
  XGetInputFocus(x_display(), &focused, &revert);
  if (focused == *self) XSetInputFocus(x_display(), *had, RevertToPointerRoot, CurrentTime);
}

/// A popup gets the keyboard only when asked for by its number; the window manager doesn't focus it.
void WebWindow::take_keys() {
  const auto self = number();
  if (!visible() || !self) return;
  const IgnoredErrors ignored;
  Window focused = None;
  int revert = 0;
  XGetInputFocus(x_display(), &focused, &revert);
  if (focused != *self && focused > PointerRoot && !focus_before_) focus_before_ = static_cast<WindowNumber>(focused);
  XSetInputFocus(x_display(), *self, RevertToPointerRoot, CurrentTime);
}

void WebWindow::set_protected(bool on) {
  if (owner_.protected_windows == nullptr || std::exchange(protected_, on) == on) return;
  const auto self = number();
  if (!self) return;
  if (on) {
    owner_.protected_windows->add(*self);
    tell_shown(visible() ? std::optional(placed()) : std::nullopt);
  } else {
    owner_.protected_windows->remove(*self);
  }
}

void WebWindow::set_title(const std::string& title) { gtk_window_set_title(window(), title.c_str()); }

Rect WebWindow::placement() const {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  // The window manager's frame, when it has one, is where the outer corner is.
  GdkWindow* own = gtk_widget_get_window(window_.get());
  if (own != nullptr && visible()) {
    GdkRectangle extents{};
    gdk_window_get_frame_extents(own, &extents);
    x = extents.x;
    y = extents.y;
  } else {
    gtk_window_get_position(window(), &x, &y);
  }
  gtk_window_get_size(window(), &width, &height);
  return {static_cast<double>(x), static_cast<double>(y), static_cast<double>(width), static_cast<double>(height)};
}

void WebWindow::set_placement(Rect placement) {
  gtk_window_resize(window(), std::max(static_cast<int>(std::lround(placement.width)), 1),
                    std::max(static_cast<int>(std::lround(placement.height)), 1));
  gtk_window_move(window(), static_cast<int>(std::lround(placement.x)), static_cast<int>(std::lround(placement.y)));
}

bool WebWindow::focused() const { return visible() && gtk_window_is_active(window()); }

/// Only for popups: the user may move a managed window anywhere unseen, so one of those counts as shown everywhere.
void WebWindow::tell_shown(std::optional<Rect> bounds) {
  if (spec_.kind != WindowKind::overlay) return;
  const auto self = number();
  if (protected_ && self && owner_.protected_windows) owner_.protected_windows->set_shown(*self, bounds);
}

std::optional<WindowNumber> WebWindow::top_level() const {
  const auto self = number();
  return self ? top_level_of(*self) : std::nullopt;
}

std::optional<WindowNumber> top_level_of(WindowNumber window) {
  const IgnoredErrors ignored;
  for (;;) {
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(x_display(), window, &root, &parent, &children, &count) == 0) return std::nullopt;
    if (children != nullptr) XFree(children);
    if (parent == root || parent == None) return window;
    window = static_cast<WindowNumber>(parent);
  }
}

void WebWindow::set_in_taskbar(bool shown) { gtk_window_set_skip_taskbar_hint(window(), !shown); }

void WebWindow::set_menu_bar(const MenuBar& bar) {
  if (spec_.kind == WindowKind::overlay) return;
  if (menu_bar_ != nullptr) gtk_widget_destroy(menu_bar_);
  auto builder = std::make_unique<MenuBuilder>(MenuBuilder{.on_click = bar.on_click,
                                                           .on_standard = [this](StandardItem item) { perform(item); },
                                                           .accelerators = accelerators_.get()});
  menu_bar_ = builder->bar(bar.menus);
  menu_builder_ = std::move(builder);
  gtk_box_pack_start(GTK_BOX(column_), menu_bar_, FALSE, FALSE, 0);
}

void WebWindow::set_menu_item(std::string_view id, const MenuItemState& state) {
  if (menu_builder_) menu_builder_->set(id, state);
}

void WebWindow::edit(const char* command) { webkit_web_view_execute_editing_command(view_, command); }

void WebWindow::perform(StandardItem item) {
  switch (item) {
    case StandardItem::about: return owner_.show_about(window());
    case StandardItem::close_window: return spec_.on_close_request();
    case StandardItem::undo: return edit(WEBKIT_EDITING_COMMAND_UNDO);
    case StandardItem::redo: return edit(WEBKIT_EDITING_COMMAND_REDO);
    case StandardItem::cut: return edit(WEBKIT_EDITING_COMMAND_CUT);
    case StandardItem::copy: return edit(WEBKIT_EDITING_COMMAND_COPY);
    case StandardItem::paste: return edit(WEBKIT_EDITING_COMMAND_PASTE);
    case StandardItem::select_all: return edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
    case StandardItem::hide:
    case StandardItem::minimize: return gtk_window_iconify(window());
    case StandardItem::full_screen:
      return has_state(window_.get(), GDK_WINDOW_STATE_FULLSCREEN) ? gtk_window_unfullscreen(window())
                                                                   : gtk_window_fullscreen(window());
    case StandardItem::zoom:
      return gtk_window_is_maximized(window()) ? gtk_window_unmaximize(window()) : gtk_window_maximize(window());
    case StandardItem::services:
    case StandardItem::hide_others: return;
  }
}

}  // namespace velnor::platform::gtk
