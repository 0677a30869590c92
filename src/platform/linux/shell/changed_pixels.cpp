#include "platform/linux/shell/changed_pixels.hpp"

#include <algorithm>
#include <utility>

namespace velnor::platform::gtk {
namespace {

/// Whether the clip holds the whole box.
bool clip_holds(cairo_t* cairo, const cairo_rectangle_int_t& box) {
  const Handle<cairo_rectangle_list_t, cairo_rectangle_list_destroy> parts(cairo_copy_clip_rectangle_list(cairo));
  if (parts->status != CAIRO_STATUS_SUCCESS) return false;
  return std::ranges::any_of(std::span(parts->rectangles, parts->num_rectangles), [&](const cairo_rectangle_t& part) {
    return part.x <= box.x && part.y <= box.y && part.x + part.width >= box.x + box.width &&
           part.y + part.height >= box.y + box.height;
  });
}

}  // namespace

ChangedPixels::ChangedPixels(GtkWidget* window, GtkWidget* view) : window_(window), view_(view) {
  // Drawn straight onto the window, so that what isn't painted keeps its pixels.
  gtk_widget_set_double_buffered(window_, FALSE);
  // Hidden, the window loses its pixels, so its next paint is whole; meanwhile it holds no pictures, which for an
  // overlay as large as a display take some megabytes each.
  const auto unmapped = +[](GtkWidget*, gpointer data) {
    auto* self = static_cast<ChangedPixels*>(data);
    self->last_.reset();
    self->next_.reset();
  };
  // As it is hidden, not once the server says so: it may be shown and painted again before then.
  g_signal_connect(window_, "unmap", G_CALLBACK(unmapped), this);
}

ChangedPixels::~ChangedPixels() { g_signal_handlers_disconnect_by_data(window_, this); }

void ChangedPixels::paint(cairo_t* cairo) {
  draw(cairo);
  // Nothing else sends on what is drawn straight onto a window.
  cairo_surface_flush(cairo_get_target(cairo));
  gdk_display_flush(gtk_widget_get_display(window_));
}

void ChangedPixels::draw(cairo_t* cairo) {
  GtkAllocation view{};
  gtk_widget_get_allocation(view_, &view);
  int x = 0;
  int y = 0;
  cairo_save(cairo);
  cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
  if (view.width <= 0 || view.height <= 0 || !gtk_widget_translate_coordinates(view_, window_, 0, 0, &x, &y)) {
    forget();
    cairo_set_source_rgba(cairo, 0, 0, 0, 0);
    cairo_paint(cairo);
    return cairo_restore(cairo);
  }
  const int scale = gtk_widget_get_scale_factor(view_);
  const int width = view.width * scale;
  const int height = view.height * scale;
  if (!next_ || cairo_image_surface_get_width(next_.get()) != width ||
      cairo_image_surface_get_height(next_.get()) != height) {
    next_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    cairo_surface_set_device_scale(next_.get(), scale, scale);
  }
  {
    const Handle<cairo_t, cairo_destroy> into(cairo_create(next_.get()));
    cairo_set_operator(into.get(), CAIRO_OPERATOR_CLEAR);
    cairo_paint(into.get());
    cairo_set_operator(into.get(), CAIRO_OPERATOR_OVER);
    gtk_widget_draw(view_, into.get());
  }
  cairo_surface_flush(next_.get());
  cairo_set_source_surface(cairo, next_.get(), x, y);
  const cairo_rectangle_int_t whole{x, y, view.width, view.height};
  const bool comparable = last_ && cairo_image_surface_get_width(last_.get()) == width &&
                          cairo_image_surface_get_height(last_.get()) == height;
  if (!comparable) {
    const bool holds = clip_holds(cairo, whole);
    cairo_paint(cairo);
    cairo_restore(cairo);
    // Only a whole paint tells what the window shows; a part, after its pixels were lost, asks for one.
    if (holds) return std::swap(last_, next_);
    return gtk_widget_queue_draw(window_);
  }
  const int stride = cairo_image_surface_get_stride(next_.get());
  const auto bytes = [&](cairo_surface_t* surface) {
    return std::span<const std::uint8_t>(cairo_image_surface_get_data(surface),
                                         static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
  };
  if (const auto changed = changed_box(bytes(last_.get()), bytes(next_.get()), width, height, stride)) {
    // Even beyond what was asked for: the window must show all that the next comparison takes it to show.
    cairo_reset_clip(cairo);
    const int left = changed->left / scale;
    const int top = changed->top / scale;
    cairo_rectangle(cairo, x + left, y + top, (changed->right + scale - 1) / scale - left,
                    (changed->bottom + scale - 1) / scale - top);
    cairo_fill(cairo);
  }
  cairo_restore(cairo);
  std::swap(last_, next_);
}

}  // namespace velnor::platform::gtk
