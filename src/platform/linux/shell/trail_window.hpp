#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "base/glib.hpp"
#include "platform/linux/shell/changed_box.hpp"
#include "platform/shell.hpp"

namespace velnor::platform::gtk {

/// A popup with an RGBA visual and an empty input shape, painted with cairo in the main loop as each change comes:
/// a change repaints only the box of what it showed and what it shows now, and the compositor composes only that. It is
/// mapped only while it has lines to show, so that grabs of its display need not compose around it the rest of the
/// time.
class GtkTrailWindow final : public TrailWindow {
 public:
  struct Owner {
    /// Its place changed or it was mapped: directly below `above` when given, else where it was.
    std::function<void(GtkTrailWindow*, const PageWindow* above)> on_restack;
    std::function<void(GtkTrailWindow*)> on_destroyed;
    ProtectedWindows* protected_windows = nullptr;
  };

  explicit GtkTrailWindow(Owner owner);
  GtkTrailWindow(const GtkTrailWindow&) = delete;
  GtkTrailWindow& operator=(const GtkTrailWindow&) = delete;
  ~GtkTrailWindow() override;

  void set_frame(Rect frame) override;
  void set_shown(bool shown, const PageWindow* above) override;
  void show_segments(std::vector<TrailSegment> segments, std::array<std::uint8_t, 3> color) override;
  bool visible() const override { return gtk_widget_get_visible(window_.get()); }
  std::optional<WindowNumber> number() const override;

 private:
  int scale() const { return gtk_widget_get_scale_factor(window_.get()); }
  /// Paints what the server asks for, as it maps the window or shows what was covered.
  void expose(cairo_t* cairo);
  /// Paints the box, in the window's own pixels, with what the trail shows there now.
  void paint(cairo_t* cairo, PixelBox box);
  /// The box that the segments cover, in the window's own pixels.
  std::optional<PixelBox> box_of(const std::vector<TrailSegment>& segments) const;
  void tell_shown(std::optional<Rect> bounds);
  /// Mapped while it may show and has something to show.
  void map_if_due();

  Owner owner_;
  Handle<GtkWidget, gtk_widget_destroy> window_;
  Rect frame_;
  bool may_show_ = false;
  std::vector<TrailSegment> segments_;
  std::array<std::uint8_t, 3> color_{};
  /// Where a paint is drawn before it goes on the window, as large as the largest box since the window was mapped.
  Handle<cairo_surface_t, cairo_surface_destroy> picture_;
  std::pair<int, int> picture_size_;
};

}  // namespace velnor::platform::gtk
