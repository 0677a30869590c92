#include "platform/linux/shell/web_window.hpp"

#include "base/logging.hpp"
#include "platform/linux/shell/callbacks.hpp"
#include "platform/linux/shell/menus.hpp"

// Last, for Xlib's macros.
#include <gdk/gdkx.h>

namespace velnor::platform::gtk {
namespace {

constexpr logging::Logger kLog{"velnor::platform::shell"};

bool has_state(GtkWidget* window, GdkWindowState state) {
  return (gdk_window_get_state(gtk_widget_get_window(window)) & state) != 0;
}

}  // namespace

WebWindow::WebWindow(WindowSpec spec, WebKitWebView* view, Owner owner)
    : spec_(std::move(spec)),
      owner_(std::move(owner)),
      window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)),
      accelerators_(glib::Object<GtkAccelGroup>::adopt(gtk_accel_group_new())),
      column_(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0)),
      view_(view) {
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
    self->spec_.on_close_request();
    return TRUE;
  });
  watch_page();
}

WebWindow::~WebWindow() {
  g_signal_handlers_disconnect_by_data(view_, this);
  owner_.on_destroyed(this);
}

void WebWindow::watch_page() {
  connect(view_, "load-changed", this,
          [](WebKitWebView*, WebKitLoadEvent event, WebWindow* self) { self->on_load(event); });
  connect(view_, "web-process-terminated", this,
          [](WebKitWebView* view, WebKitWebProcessTerminationReason, WebWindow* self) {
            // A page that dies before it has loaded would only die again.
            const bool reload = std::exchange(self->loaded_, false);
            kLog.warn("the page of \"{}\" stopped{}", self->spec_.title, reload ? "; loading it again" : "");
            if (reload) webkit_web_view_reload(view);
          });
}

void WebWindow::on_load(WebKitLoadEvent event) {
  loaded_ = event == WEBKIT_LOAD_FINISHED;
  if (!loaded_) return;
  for (std::string& script : std::exchange(waiting_scripts_, {})) run_script(std::move(script));
}

void WebWindow::present() {
  gtk_widget_realize(window_.get());
  gtk_window_deiconify(window());
  // Without the current time, the window manager takes this for stealing the focus.
  gtk_window_present_with_time(window(), gdk_x11_get_server_time(gtk_widget_get_window(window_.get())));
}

void WebWindow::hide() {
  // A window manager forgets the place of a hidden window.
  const Rect place = frame();
  gtk_widget_hide(window_.get());
  move_to({place.x, place.y});
}

Rect WebWindow::frame() const {
  GdkRectangle frame{};
  if (visible()) {
    gdk_window_get_frame_extents(gtk_widget_get_window(window_.get()), &frame);
  } else {
    gtk_window_get_position(window(), &frame.x, &frame.y);
    gtk_window_get_size(window(), &frame.width, &frame.height);
  }
  const double scale = gtk_widget_get_scale_factor(window_.get());
  return {frame.x * scale, frame.y * scale, frame.width * scale, frame.height * scale};
}

void WebWindow::move_to(Point top_left) {
  const int scale = gtk_widget_get_scale_factor(window_.get());
  gtk_window_move(window(), static_cast<int>(top_left.x / scale), static_cast<int>(top_left.y / scale));
}

void WebWindow::run_script(std::string script) {
  if (!loaded_) return waiting_scripts_.push_back(std::move(script));
  webkit_web_view_evaluate_javascript(view_, script.data(), std::ssize(script), nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

bool WebWindow::visible() const { return gtk_widget_get_visible(window_.get()); }

void WebWindow::set_in_taskbar(bool shown) { gtk_window_set_skip_taskbar_hint(window(), !shown); }

void WebWindow::set_menu_bar(const MenuBar& bar) {
  if (menu_bar_ != nullptr) gtk_widget_destroy(menu_bar_);
  MenuBuilder builder{.on_click = bar.on_click,
                      .on_standard = [this](StandardItem item) { perform(item); },
                      .accelerators = accelerators_.get()};
  menu_bar_ = builder.bar(bar.menus);
  gtk_box_pack_start(GTK_BOX(column_), menu_bar_, FALSE, FALSE, 0);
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
