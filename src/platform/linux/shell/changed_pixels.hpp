#pragma once

#include <gtk/gtk.h>

#include "base/utility.hpp"
#include "platform/linux/shell/changed_box.hpp"

namespace velnor::platform::gtk {

/// Paints a see-through window with only the pixels of its view that changed. Without a graphics card the engine
/// hands a composited view's whole picture over for every frame, however little of it changed, and a window that
/// painted it whole sent all of itself to the display server, which then composed the whole screen again: for a dot of
/// ink on an overlay of the display's size, most of the time between the page's drawing and the screen. Each paint
/// draws the view into a picture of its own and puts on the window, drawn straight onto it, only the box where that
/// picture differs from the last one, transparent pixels included, so that what the page cleared goes. The window
/// holds the last picture wherever it isn't painted; once it was hidden, which leaves it without pixels, or its size
/// changed, it is painted whole.
class ChangedPixels {
 public:
  ChangedPixels(GtkWidget* window, GtkWidget* view);
  ChangedPixels(const ChangedPixels&) = delete;
  ChangedPixels& operator=(const ChangedPixels&) = delete;
  ~ChangedPixels();

  /// The next paint is whole, as the window's pixels may be lost.
  void forget() { last_.reset(); }
  /// Paints the window: the view's pixels that changed since the last paint.
  void paint(cairo_t* cairo);

 private:
  void draw(cairo_t* cairo);

  GtkWidget* window_;
  GtkWidget* view_;
  Handle<cairo_surface_t, cairo_surface_destroy> last_;
  Handle<cairo_surface_t, cairo_surface_destroy> next_;
};

}  // namespace velnor::platform::gtk
