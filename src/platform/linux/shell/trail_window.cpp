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
  // Painted straight onto the window: through a second buffer, each paint made one in the display server.
  gtk_widget_set_double_buffered(window, FALSE);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  connect(window, "draw", this, [](GtkWidget*, cairo_t* cairo, GtkTrailWindow* self) -> gboolean {
    self->expose(cairo);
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
  if (shown) tell_shown(bounding(frame, frame_));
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
    picture_.reset();
    picture_size_ = {};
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

std::optional<PixelBox> GtkTrailWindow::box_of(const std::vector<TrailSegment>& segments) const {
  if (segments.empty()) return std::nullopt;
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
  return PixelBox{static_cast<int>(std::floor(left / unit)), static_cast<int>(std::floor(top / unit)),
                  static_cast<int>(std::ceil(right / unit)), static_cast<int>(std::ceil(bottom / unit))};
}

void GtkTrailWindow::show_segments(std::vector<TrailSegment> segments, std::array<std::uint8_t, 3> color) {
  if (segments == segments_ && color == color_) return;
  std::optional<PixelBox> box = box_of(segments_);
  segments_ = std::move(segments);
  color_ = color;
  if (const auto now = box_of(segments_)) {
    box = box ? PixelBox{std::min(box->left, now->left), std::min(box->top, now->top), std::max(box->right, now->right),
                         std::max(box->bottom, now->bottom)}
              : now;
  }
  map_if_due();
  // Painted now rather than at the window's next frame, so that the trail's end and the pointer above it, which has
  // just moved, reach the screen together. A window just mapped is painted whole as the server exposes it.
  GdkWindow* window = gtk_widget_get_window(window_.get());
  if (!box || !visible() || window == nullptr) return;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  const Handle<cairo_t, cairo_destroy> cairo(gdk_cairo_create(window));
  G_GNUC_END_IGNORE_DEPRECATIONS
  paint(cairo.get(), *box);
}

void GtkTrailWindow::expose(cairo_t* cairo) {
  // What the server shows of a window just mapped is undefined until painted.
  cairo_save(cairo);
  cairo_set_source_rgba(cairo, 0, 0, 0, 0);
  cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cairo);
  cairo_restore(cairo);
  const auto trail = box_of(segments_);
  if (!trail) return;
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  cairo_clip_extents(cairo, &left, &top, &right, &bottom);
  paint(cairo, {std::max(trail->left, static_cast<int>(std::floor(left))),
                std::max(trail->top, static_cast<int>(std::floor(top))),
                std::min(trail->right, static_cast<int>(std::ceil(right))),
                std::min(trail->bottom, static_cast<int>(std::ceil(bottom)))});
}

void GtkTrailWindow::paint(cairo_t* cairo, PixelBox box) {
  const int width = box.right - box.left;
  const int height = box.bottom - box.top;
  if (width <= 0 || height <= 0) return;
  // Drawn into a picture of the display server's, as large as the box, and put on the window whole, transparent where
  // no line is, so that what the trail showed there before goes and the compositor never sees half a paint.
  if (picture_size_.first < width || picture_size_.second < height) {
    picture_size_ = {std::max(width, picture_size_.first), std::max(height, picture_size_.second)};
    picture_.reset(gdk_window_create_similar_surface(gtk_widget_get_window(window_.get()), CAIRO_CONTENT_COLOR_ALPHA,
                                                     picture_size_.first, picture_size_.second));
  }
  const int unit = scale();
  cairo_surface_t* picture = picture_.get();
  {
    const Handle<cairo_t, cairo_destroy> into(cairo_create(picture));
    cairo_rectangle(into.get(), 0, 0, width, height);
    cairo_clip(into.get());
    cairo_set_operator(into.get(), CAIRO_OPERATOR_CLEAR);
    cairo_paint(into.get());
    cairo_set_operator(into.get(), CAIRO_OPERATOR_OVER);
    cairo_translate(into.get(), -box.left, -box.top);
    cairo_set_line_cap(into.get(), CAIRO_LINE_CAP_ROUND);
    for (const TrailSegment& segment : segments_) {
      if (segment.width <= 0 || segment.opacity <= 0) continue;
      cairo_set_source_rgba(into.get(), color_[0] / 255.0, color_[1] / 255.0, color_[2] / 255.0, segment.opacity);
      cairo_set_line_width(into.get(), segment.width / unit);
      cairo_move_to(into.get(), segment.from.x / unit, segment.from.y / unit);
      cairo_line_to(into.get(), segment.to.x / unit, segment.to.y / unit);
      cairo_stroke(into.get());
    }
  }
  cairo_surface_flush(picture);
  cairo_save(cairo);
  cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cairo, picture, box.left, box.top);
  cairo_rectangle(cairo, box.left, box.top, width, height);
  cairo_fill(cairo);
  cairo_restore(cairo);
  // Nothing else sends on what is drawn straight onto a window.
  cairo_surface_flush(cairo_get_target(cairo));
  gdk_display_flush(gtk_widget_get_display(window_.get()));
}

}  // namespace velnor::platform::gtk
