#include "platform/linux/shell/trail_window.hpp"

#include <algorithm>
#include <cmath>

#include "platform/linux/shell/callbacks.hpp"
#include "platform/screen.hpp"

// Last, for Xlib's macros.
#include <gdk/gdkx.h>

namespace velnor::platform::gtk {

GtkTrailWindow::GtkTrailWindow(Owner owner) : owner_(std::move(owner)), window_(gtk_window_new(GTK_WINDOW_POPUP)) {
  GtkWidget* window = window_.get();
  gtk_window_set_title(GTK_WINDOW(window), "Velnor Trail");
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) gtk_widget_set_visual(window, rgba);
  gtk_widget_set_app_paintable(window, TRUE);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  connect(window, "draw", this, [](GtkWidget*, cairo_t* cairo, GtkTrailWindow* self) -> gboolean {
    self->paint(cairo);
    return TRUE;
  });
  gtk_widget_realize(window);
  gdk_window_set_override_redirect(gtk_widget_get_window(window), TRUE);
  const Handle<cairo_region_t, cairo_region_destroy> nowhere(cairo_region_create());
  gtk_widget_input_shape_combine_region(window, nowhere.get());
  if (owner_.protected_windows != nullptr) {
    if (const auto self = number()) owner_.protected_windows->add(*self);
    tell_shown(std::nullopt);
  }
}

GtkTrailWindow::~GtkTrailWindow() {
  if (owner_.protected_windows != nullptr) {
    if (const auto self = number()) owner_.protected_windows->remove(*self);
  }
  owner_.on_destroyed(this);
}

std::optional<WindowNumber> GtkTrailWindow::number() const {
  GdkWindow* window = gtk_widget_get_window(window_.get());
  if (window == nullptr) return std::nullopt;
  return static_cast<WindowNumber>(GDK_WINDOW_XID(window));
}

void GtkTrailWindow::tell_shown(std::optional<Rect> bounds) {
  const auto self = number();
  if (owner_.protected_windows != nullptr && self) owner_.protected_windows->set_shown(*self, bounds);
}

void GtkTrailWindow::set_frame(Rect frame) {
  if (frame == frame_) return;
  const bool shown = visible();
  // Grabs leave out both where it was and where it goes until the server has moved it.
  if (shown) {
    const double left = std::min(frame.x, frame_.x);
    const double top = std::min(frame.y, frame_.y);
    tell_shown(Rect{left, top, std::max(frame.right(), frame_.right()) - left,
                    std::max(frame.bottom(), frame_.bottom()) - top});
  }
  frame_ = frame;
  const int x = static_cast<int>(std::lround(frame.x / scale()));
  const int y = static_cast<int>(std::lround(frame.y / scale()));
  const int width = std::max(static_cast<int>(std::lround(frame.width / scale())), 1);
  const int height = std::max(static_cast<int>(std::lround(frame.height / scale())), 1);
  gtk_window_move(GTK_WINDOW(window_.get()), x, y);
  gtk_window_resize(GTK_WINDOW(window_.get()), width, height);
  gtk_widget_set_size_request(window_.get(), width, height);
  gdk_window_move_resize(gtk_widget_get_window(window_.get()), x, y, width, height);
  if (!shown) return;
  gdk_display_sync(gdk_display_get_default());
  tell_shown(frame_);
}

void GtkTrailWindow::set_shown(bool shown, const PageWindow* above) {
  may_show_ = shown;
  owner_.on_restack(this, above);
  map_if_due();
}

void GtkTrailWindow::map_if_due() {
  const bool due = may_show_ && !segments_.empty();
  if (due == visible()) return;
  if (!due) {
    gtk_widget_hide(window_.get());
    // Grabs may read the plain screen again once the server has taken the window away, not before.
    gdk_display_sync(gdk_display_get_default());
    return tell_shown(std::nullopt);
  }
  tell_shown(frame_);
  gtk_widget_show(window_.get());
  // Mapping puts a popup where it was first shown, not where it was moved to while hidden.
  gdk_window_move(gtk_widget_get_window(window_.get()), static_cast<int>(std::lround(frame_.x / scale())),
                  static_cast<int>(std::lround(frame_.y / scale())));
  owner_.on_restack(this, nullptr);
}

void GtkTrailWindow::invalidate(const std::vector<TrailSegment>& segments) {
  if (segments.empty()) return;
  double left = INFINITY;
  double top = INFINITY;
  double right = -INFINITY;
  double bottom = -INFINITY;
  for (const TrailSegment& segment : segments) {
    // Round ends reach half the width past each end; a pixel more for the edges' smoothing.
    const double reach = segment.width / 2 + 2;
    left = std::min({left, segment.from.x - reach, segment.to.x - reach});
    top = std::min({top, segment.from.y - reach, segment.to.y - reach});
    right = std::max({right, segment.from.x + reach, segment.to.x + reach});
    bottom = std::max({bottom, segment.from.y + reach, segment.to.y + reach});
  }
  const double unit = scale();
  const int x = static_cast<int>(std::floor(left / unit));
  const int y = static_cast<int>(std::floor(top / unit));
  gtk_widget_queue_draw_area(window_.get(), x, y, static_cast<int>(std::ceil(right / unit)) - x,
                             static_cast<int>(std::ceil(bottom / unit)) - y);
}

void GtkTrailWindow::show_segments(std::vector<TrailSegment> segments, std::array<std::uint8_t, 3> color) {
  if (segments == segments_ && color == color_) return;
  invalidate(segments_);
  segments_ = std::move(segments);
  color_ = color;
  invalidate(segments_);
  map_if_due();
}

void GtkTrailWindow::paint(cairo_t* cairo) const {
  // What is repainted is cleared first: what the trail showed there before must go.
  cairo_save(cairo);
  cairo_set_source_rgba(cairo, 0, 0, 0, 0);
  cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cairo);
  cairo_restore(cairo);
  if (segments_.empty()) return;
  const double unit = scale();
  cairo_set_line_cap(cairo, CAIRO_LINE_CAP_ROUND);
  for (const TrailSegment& segment : segments_) {
    if (segment.width <= 0 || segment.opacity <= 0) continue;
    cairo_set_source_rgba(cairo, color_[0] / 255.0, color_[1] / 255.0, color_[2] / 255.0, segment.opacity);
    cairo_set_line_width(cairo, segment.width / unit);
    cairo_move_to(cairo, segment.from.x / unit, segment.from.y / unit);
    cairo_line_to(cairo, segment.to.x / unit, segment.to.y / unit);
    cairo_stroke(cairo);
  }
}

}  // namespace velnor::platform::gtk
