#include "platform/linux/x11/input/pointer.hpp"

#include <algorithm>
#include <span>

#include "base/guarded.hpp"
#include "base/logging.hpp"
#include "platform/linux/input_services.hpp"

#include <X11/Xcursor/Xcursor.h>
#include <X11/extensions/Xfixes.h>

namespace velnor::platform {
namespace x11 {
namespace {

constexpr logging::Logger kLog{"velnor::cursor_shape"};
constexpr std::size_t kMaxPixels = 1 << 20;

/// X keeps a cursor as ARGB words with premultiplied colour.
template <class Word>
image::RgbaImage to_rgba(const Word* pixels, std::uint32_t width, std::uint32_t height) {
  image::RgbaImage bitmap{width, height};
  bitmap.bytes.reserve(bitmap.offset(0, height));
  for (const Word pixel : std::span(pixels, std::size_t{width} * height)) {
    const auto byte = [&](int shift) { return static_cast<unsigned>(pixel >> shift & 0xff); };
    const unsigned alpha = byte(24);
    for (const int shift : {16, 8, 0}) {
      bitmap.bytes.push_back(alpha == 0 ? 0 : std::min(255u, (byte(shift) * 255 + alpha / 2) / alpha));
    }
    bitmap.bytes.push_back(alpha);
  }
  return bitmap;
}

class FixesCursor final : public Cursor {
 public:
  explicit FixesCursor(Connection connection) : connection_(std::move(connection)) {}

  std::optional<Point> location() override { return pointer_location(*connection_.lock()); }

  std::optional<std::uint32_t> seed() override {
    const auto shown = shown_image();
    return shown ? std::optional<std::uint32_t>(shown->cursor_serial) : std::nullopt;
  }

  std::optional<NativeShape> read_shape() override {
    const auto shown = shown_image();
    if (!shown || std::size_t{shown->width} * shown->height > kMaxPixels) return std::nullopt;
    return NativeShape{.bitmap = to_rgba(shown->pixels, shown->width, shown->height),
                       .hotspot = {static_cast<double>(shown->xhot), static_cast<double>(shown->yhot)},
                       .width_pt = static_cast<double>(shown->width),
                       .height_pt = static_cast<double>(shown->height)};
  }

  std::optional<image::RgbaImage> standard_shape(std::string_view keyword) override {
    const auto connection = connection_.lock();
    Display* const display = connection->display();
    const XPtr<XcursorImage, XcursorImageDestroy> themed(XcursorLibraryLoadImage(
        std::string(keyword).c_str(), XcursorGetTheme(display), XcursorGetDefaultSize(display)));
    if (!themed) return std::nullopt;
    return to_rgba(themed->pixels, themed->width, themed->height);
  }

 private:
  XPtr<XFixesCursorImage> shown_image() {
    return XPtr<XFixesCursorImage>(XFixesGetCursorImage(connection_.lock()->display()));
  }

  Guarded<Connection> connection_;
};

}  // namespace

std::optional<Point> pointer_location(Connection& connection) {
  Window window = None;
  int x = 0;
  int y = 0;
  int relative = 0;
  unsigned mask = 0;
  if (!XQueryPointer(connection.display(), connection.root(), &window, &window, &x, &y, &relative, &relative, &mask)) {
    return std::nullopt;
  }
  return Point{static_cast<double>(x), static_cast<double>(y)};
}

}  // namespace x11

Result<std::unique_ptr<Cursor>> open_cursor() {
  auto connection = TRY(x11::Connection::open());
  int major = 0;
  int minor = 0;
  if (!XFixesQueryVersion(connection.display(), &major, &minor)) {
    x11::kLog.info(
        "cursor shape unavailable: the window server's private cursor calls did not resolve; captures will use the "
        "synthetic pointer");
  }
  return std::make_unique<x11::FixesCursor>(std::move(connection));
}

}  // namespace velnor::platform
