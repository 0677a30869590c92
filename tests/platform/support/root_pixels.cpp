#include "platform/support/root_pixels.hpp"

#include "platform/linux/x11/connection.hpp"

#include <X11/Xutil.h>

namespace velnor::testing {

Colour root_pixel(platform::x11::Connection& x, Point point) {
  XImage* image =
      XGetImage(x.display(), x.root(), static_cast<int>(point.x), static_cast<int>(point.y), 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  const auto colour = static_cast<Colour>(XGetPixel(image, 0, 0) & 0xffffff);
  XDestroyImage(image);
  return colour;
}

void set_root_colour(platform::x11::Connection& x, Colour colour) {
  XSetWindowBackground(x.display(), x.root(), colour);
  XClearWindow(x.display(), x.root());
  x.sync();
}

}  // namespace velnor::testing
