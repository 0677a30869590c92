// A tall page for the scrolling-capture tests: a fixed header and footer around rows that never repeat, moved
// a fixed number of rows by each wheel click and stopped at both ends. Buttons 8 and 9 jump thirty clicks back or on at
// once, as a dragged scroll bar would. It writes the whole page, header and footer
// included, as the PNG that a perfect stitch would store, then prints its X id, and "offset N" after each move.
//
// It bypasses the window manager, so it lies exactly where it is put.

#include <cstdio>

#include "base/fsutil.hpp"
#include "base/text.hpp"
#include "image/png.hpp"

#include "platform/linux/x11/connection.hpp"

#include <X11/Xutil.h>

namespace velnor {
namespace {

using platform::x11::Connection;

constexpr int kHeader = 60;
constexpr int kFooter = 40;
constexpr int kPageRows = 2400;  // unless the command line gives another number
constexpr int kRowsPerClick = 37;
constexpr int kClicksAJump = 30;

/// Any number, mixed up.
std::uint32_t mix(std::uint32_t v) {
  v ^= v >> 15;
  v *= 0x2c1b3c6du;
  v ^= v >> 12;
  v *= 0x297a2d39u;
  return v ^ (v >> 15);
}

/// Each row a ramp of its own across the width: no two rows alike, and smooth enough that reading text off it is quick.
std::uint8_t shade(std::uint32_t seed, std::uint32_t row, std::uint32_t x, int channel) {
  const std::uint32_t start = mix(seed * 0x9e3779b9u ^ row * 0x85ebca6bu ^ static_cast<std::uint32_t>(channel));
  const std::uint32_t slope = 1 + (start >> 28);
  return static_cast<std::uint8_t>((start >> 8) + x * slope / 4);
}

/// Header, page and footer, one after the other, in RGBA.
image::RgbaImage whole_page(int width, int rows) {
  const int height = kHeader + rows + kFooter;
  image::RgbaImage page{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                        image::Bytes(std::size_t(width) * height * 4)};
  for (int y = 0; y < height; ++y) {
    const auto seed = y < kHeader ? 1u : y < kHeader + rows ? 3u : 2u;
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = page.bytes.data() + page.offset(x, y);
      for (int c = 0; c < 3; ++c) p[c] = shade(seed, y, x, c);
      p[3] = 255;
    }
  }
  return page;
}

class LongPage {
 public:
  LongPage(Connection& connection, int x, int y, int width, int height, int rows)
      : connection_(connection), width_(width), height_(height), rows_(rows), page_(whole_page(width, rows)) {
    XSetWindowAttributes attributes{.event_mask = ExposureMask | ButtonPressMask, .override_redirect = True};
    window_ = platform::x11::Resource<XDestroyWindow>(
        connection, XCreateWindow(display(), connection.root(), x, y, width, height, 0, CopyFromParent, InputOutput,
                                  nullptr, CWEventMask | CWOverrideRedirect, &attributes));
    XMapRaised(display(), window_.id());
  }

  const image::RgbaImage& page() const { return page_; }

  [[noreturn]] void run() {
    while (true) {
      connection_.wait_for_events();
      while (const auto event = connection_.next_event()) handle(*event);
    }
  }

 private:
  Display* display() const { return connection_.display(); }
  int window_rows() const { return height_ - kHeader - kFooter; }

  /// Rows `from` to `from + count` of the whole page, at `top` in the window.
  void put(int from, int count, int top) {
    std::vector<char> bgrx(std::size_t(width_) * count * 4);
    for (int y = 0; y < count; ++y) {
      for (int x = 0; x < width_; ++x) {
        const std::uint8_t* p = page_.bytes.data() + page_.offset(x, from + y);
        char* q = bgrx.data() + (std::size_t(y) * width_ + x) * 4;
        q[0] = static_cast<char>(p[2]);
        q[1] = static_cast<char>(p[1]);
        q[2] = static_cast<char>(p[0]);
        q[3] = 0;
      }
    }
    XImage* image =
        XCreateImage(display(), DefaultVisual(display(), 0), 24, ZPixmap, 0, bgrx.data(), width_, count, 32, 0);
    XPutImage(display(), window_.id(), DefaultGC(display(), 0), image, 0, 0, 0, top, width_, count);
    image->data = nullptr;
    XDestroyImage(image);
  }

  void paint_body() { put(kHeader + offset_, window_rows(), kHeader); }

  static int clicks(unsigned button) {
    switch (button) {
      case Button4: return -1;
      case Button5: return 1;
      case 8: return -kClicksAJump;
      case 9: return kClicksAJump;
      default: return 0;
    }
  }

  void handle(const XEvent& event) {
    if (event.type == ButtonPress && clicks(event.xbutton.button) != 0) {
      const int moved = offset_ + clicks(event.xbutton.button) * kRowsPerClick;
      const int offset = std::clamp(moved, 0, rows_ - window_rows());
      if (offset == offset_) return;
      offset_ = offset;
      paint_body();
      connection_.sync();
      fmt::print("offset {}\n", offset_);
      std::fflush(stdout);
    } else if (event.type == Expose && event.xexpose.count == 0) {
      put(0, kHeader, 0);
      paint_body();
      put(kHeader + rows_, kFooter, height_ - kFooter);
      connection_.sync();
      if (!std::exchange(announced_, true)) fmt::print("{}\n", window_.id());
      std::fflush(stdout);
    }
  }

  Connection& connection_;
  const int width_;
  const int height_;
  const int rows_;
  const image::RgbaImage page_;
  platform::x11::Resource<XDestroyWindow> window_;
  int offset_ = 0;
  bool announced_ = false;
};

}  // namespace
}  // namespace velnor

int main(int argc, char** argv) {
  auto connection = velnor::Connection::open();
  if (argc < 6 || !connection) {
    fmt::print(stderr, "usage, on an X display: long_page X Y WIDTH HEIGHT EXPECTED.png [ROWS]\n");
    return 2;
  }
  const auto number = [&](int index) { return velnor::text::parse_number<int>(argv[index]).value_or(0); };
  const int rows = argc > 6 ? number(6) : velnor::kPageRows;
  velnor::LongPage page(*connection, number(1), number(2), number(3), number(4), rows);
  const auto png = velnor::image::encode_png_with(page.page(), velnor::image::PngCompression::fast);
  if (!png || !velnor::fsutil::write_atomic(argv[5], *png)) {
    fmt::print(stderr, "could not write {}\n", argv[5]);
    return 1;
  }
  page.run();
}
