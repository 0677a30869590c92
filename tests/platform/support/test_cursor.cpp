#include "platform/support/test_cursor.hpp"

#include <algorithm>

#include "platform/linux/x11/connection.hpp"

#include <X11/Xcursor/Xcursor.h>

namespace velnor::testing {
namespace {

void define(TestWindow& window, Cursor cursor) {
  XDefineCursor(window.connection().display(), window.number(), cursor);
  XFreeCursor(window.connection().display(), cursor);
  window.connection().sync();
}

}  // namespace

void show_cursor(TestWindow& window, const char* keyword) {
  define(window, XcursorLibraryLoadCursor(window.connection().display(), keyword));
}

void show_cursor(TestWindow& window, const std::vector<std::uint32_t>& pixels) {
  const Handle<XcursorImage, XcursorImageDestroy> image(XcursorImageCreate(static_cast<int>(pixels.size()), 1));
  image->xhot = image->width - 1;
  image->yhot = 0;
  std::ranges::copy(pixels, image->pixels);
  define(window, XcursorImageLoadCursor(window.connection().display(), image.get()));
}

void warp_pointer(TestWindow& window, int x, int y) {
  XWarpPointer(window.connection().display(), None, window.connection().root(), 0, 0, 0, 0, x, y);
  window.connection().sync();
}

}  // namespace velnor::testing
