// Drags out of a page through GTK's drag and drop: the view is the source, and offers file URIs, or only a private
// type that no destination takes.

#include <memory>
#include <vector>

#include "base/glib.hpp"
#include "platform/linux/shell/web_window.hpp"

namespace velnor::platform::gtk {
namespace {

constexpr const char* kNothingType = "com.velnor.capture.no-drop";

/// Lives from the start of one drag to its end.
struct DragRun {
  /// The view's own drag handling stays out of it.
  GtkWidget* source = nullptr;
  GtkWidget* view = nullptr;
  std::vector<std::string> uris;
  std::function<void(bool dropped)> ended;
  bool failed = false;
  std::vector<gulong> handlers;
};

void give_data(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer stored) {
  auto* run = static_cast<DragRun*>(stored);
  if (run->uris.empty()) return;
  std::vector<gchar*> list;
  for (std::string& uri : run->uris) list.push_back(uri.data());
  list.push_back(nullptr);
  gtk_selection_data_set_uris(data, list.data());
}

gboolean failed(GtkWidget*, GdkDragContext*, GtkDragResult, gpointer stored) {
  static_cast<DragRun*>(stored)->failed = true;
  // No animation back to the panel: the panel's page shows what happened.
  return TRUE;
}

/// The button's release went to the drag, so the view still thinks that it is held.
void release_button(GtkWidget* view) {
  GdkWindow* window = gtk_widget_get_window(view);
  if (window == nullptr) return;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return;
  double x = 0;
  double y = 0;
  gdk_window_get_device_position_double(window, pointer, &x, &y, nullptr);
  GdkEvent* event = gdk_event_new(GDK_BUTTON_RELEASE);
  event->button.window = GDK_WINDOW(g_object_ref(window));
  event->button.send_event = TRUE;
  event->button.time = GDK_CURRENT_TIME;
  event->button.x = x;
  event->button.y = y;
  event->button.button = 1;
  gdk_event_set_device(event, pointer);
  gtk_widget_event(view, event);
  gdk_event_free(event);
}

void end(GtkWidget*, GdkDragContext*, gpointer stored) {
  std::unique_ptr<DragRun> run(static_cast<DragRun*>(stored));
  for (const gulong handler : run->handlers) g_signal_handler_disconnect(run->source, handler);
  release_button(run->view);
  if (run->ended) run->ended(!run->failed);
  // After the handlers of this signal have run.
  g_idle_add_once([](gpointer source) { gtk_widget_destroy(static_cast<GtkWidget*>(source)); }, run->source);
}

/// The icon at its own density; none when the PNG doesn't read.
cairo_surface_t* icon_surface(const std::string& png, double scale, GdkWindow* window) {
  if (png.empty()) return nullptr;
  const auto loader = glib::Object<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return nullptr;
  const bool read =
      gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader.get(), nullptr);
  GdkPixbuf* pixbuf = read ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
  if (pixbuf == nullptr) return nullptr;
  cairo_surface_t* surface = gdk_cairo_surface_create_from_pixbuf(pixbuf, 1, window);
  cairo_surface_set_device_scale(surface, scale, scale);
  // Held by its middle.
  cairo_surface_set_device_offset(surface, -gdk_pixbuf_get_width(pixbuf) / 2.0, -gdk_pixbuf_get_height(pixbuf) / 2.0);
  return surface;
}

/// Whether the first button is still down: a drag begun after its release would wait for the next one.
bool button_held(GtkWidget* view) {
  GdkWindow* window = gtk_widget_get_window(view);
  GdkSeat* seat = window != nullptr ? gdk_display_get_default_seat(gdk_window_get_display(window)) : nullptr;
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return false;
  GdkModifierType mask{};
  gdk_window_get_device_position(window, pointer, nullptr, nullptr, &mask);
  return (mask & GDK_BUTTON1_MASK) != 0;
}

}  // namespace

Result<> WebWindow::start_drag(Drag drag, std::function<void(bool dropped)> ended) {
  if (!button_held(GTK_WIDGET(view_))) return fail("the button was released before the drag began");
  GtkWidget* source = gtk_invisible_new_for_screen(gtk_widget_get_screen(GTK_WIDGET(view_)));
  gtk_widget_realize(source);
  auto run = std::make_unique<DragRun>(DragRun{.source = source, .view = GTK_WIDGET(view_), .ended = std::move(ended)});
  for (const auto& file : drag.files) {
    const glib::String uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
    if (!uri) return fail("{} has no URI", file.string());
    run->uris.emplace_back(uri.get());
  }

  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  if (run->uris.empty()) {
    gtk_target_list_add(targets, gdk_atom_intern_static_string(kNothingType), 0, 0);
  } else {
    gtk_target_list_add_uri_targets(targets, 0);
  }
  DragRun* held = run.get();
  held->handlers = {
      g_signal_connect(source, "drag-data-get", G_CALLBACK(give_data), held),
      g_signal_connect(source, "drag-failed", G_CALLBACK(failed), held),
      g_signal_connect(source, "drag-end", G_CALLBACK(end), held),
  };
  GdkDragContext* context = gtk_drag_begin_with_coordinates(source, targets, GDK_ACTION_COPY, 1, nullptr, -1, -1);
  gtk_target_list_unref(targets);
  if (context == nullptr) {
    gtk_widget_destroy(source);
    return fail("the drag could not begin");
  }
  // From here on the drag's end frees it.
  run.release();
  if (cairo_surface_t* icon = icon_surface(drag.icon, drag.icon_scale, gtk_widget_get_window(GTK_WIDGET(view_)))) {
    gtk_drag_set_icon_surface(context, icon);
    cairo_surface_destroy(icon);
  }
  return {};
}

}  // namespace velnor::platform::gtk
