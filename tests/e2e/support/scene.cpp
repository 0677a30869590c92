// A window for the browser tests and benchmarks to watch; scene.ts knows its layout. Its left column is a patch that a
// click flips between black and white, above six known colours. The rest is black text on white, which may scroll.
//
// It prints its X id once it is on the screen. Without a title it bypasses the window manager.

#include <array>
#include <cstdio>
#include <random>
#include <string>

#include "base/text.hpp"

#include "platform/linux/x11/connection.hpp"

#include <X11/Xutil.h>

namespace velnor {
namespace {

using platform::x11::Connection;

constexpr unsigned long kBlack = 0x000000;
constexpr unsigned long kWhite = 0xffffff;
constexpr std::array<unsigned long, 6> kColours{0xff0000, 0x00ff00, 0x0000ff, 0xff8000, 0x30a0c0, 0x808080};
constexpr int kRows = kColours.size() + 1;
constexpr int kLineHeight = 18;
constexpr int kPageLines = 120;
constexpr int kScrollStep = 6;
constexpr Duration kFrame = Duration(1s) / 60;

struct Place {
  int x, y, width, height;
};

class Scene {
 public:
  Scene(Connection& connection, Place place, const char* title, bool plain)
      : connection_(connection),
        plain_(plain),
        place_(place),
        column_(place.width / 12),
        window_(connection, create_window(title)),
        page_(connection, XCreatePixmap(display(), window_.id(), place.width, kPageLines * kLineHeight + place.height,
                                        DefaultDepth(display(), 0))) {
    XSetGraphicsExposures(display(), gc(), False);
    if (plain_ && title != nullptr) undecorate();
    write_page();
    XMapRaised(display(), window_.id());
  }

  [[noreturn]] void run(bool scrolling) {
    for (Instant next = Instant::clock::now();;) {
      connection_.wait_for_events(scrolling ? next : Instant::max());
      while (const auto event = connection_.next_event()) handle(*event);
      if (!scrolling || Instant::clock::now() < next) continue;
      next = std::max(next + kFrame, Instant::clock::now());
      offset_ = (offset_ + kScrollStep) % (kPageLines * kLineHeight);
      paint_text();
    }
  }

 private:
  Display* display() const { return connection_.display(); }
  GC gc() const { return DefaultGC(display(), 0); }

  Window create_window(const char* title) const {
    XSetWindowAttributes attributes{.event_mask = ExposureMask | ButtonPressMask,
                                    .override_redirect = title == nullptr};
    const Window window =
        XCreateWindow(display(), connection_.root(), place_.x, place_.y, place_.width, place_.height, 0, CopyFromParent,
                      InputOutput, nullptr, CWEventMask | CWOverrideRedirect, &attributes);
    XSizeHints hints{.flags = USPosition};
    XSetWMNormalHints(display(), window, &hints);
    if (title != nullptr) XStoreName(display(), window, title);
    return window;
  }

  /// Asks the window manager for no frame, as a borderless application does.
  void undecorate() const {
    const Atom hints = XInternAtom(display(), "_MOTIF_WM_HINTS", False);
    const long value[5] = {2, 0, 0, 0, 0};
    XChangeProperty(display(), window_.id(), hints, hints, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value), 5);
  }

  void fill(Drawable target, unsigned long colour, Place area) const {
    XSetForeground(display(), gc(), colour);
    XFillRectangle(display(), target, gc(), area.x, area.y, area.width, area.height);
  }

  /// The lines repeat, so that scrolling can wrap around without a jump.
  void write_page() const {
    const int height = kPageLines * kLineHeight + place_.height;
    fill(page_.id(), kWhite, {0, 0, place_.width, height});
    XSetForeground(display(), gc(), kBlack);
    for (int line = 0; line * kLineHeight < height + kLineHeight; ++line) {
      std::mt19937 random(line % kPageLines);
      std::string words(random() % (place_.width / 6), ' ');
      for (char& letter : words) letter = random() % 6 == 0 ? ' ' : static_cast<char>('a' + random() % 26);
      XDrawString(display(), page_.id(), gc(), 16, line * kLineHeight, words.data(), static_cast<int>(words.size()));
    }
  }

  void paint_text() const {
    XCopyArea(display(), page_.id(), window_.id(), gc(), 0, offset_, place_.width - column_, place_.height, column_, 0);
  }

  void paint_row(int row) const {
    const int top = place_.height * row / kRows;
    const unsigned long colour = row > 0 ? kColours.at(row - 1) : lit_ ? kWhite : kBlack;
    fill(window_.id(), colour, {0, top, column_, place_.height * (row + 1) / kRows - top});
  }

  void handle(const XEvent& event) {
    if (event.type == ButtonPress) {
      lit_ = !lit_;
      paint_row(0);
    } else if (event.type == Expose && event.xexpose.count == 0) {
      if (plain_) {
        fill(window_.id(), kWhite, {0, 0, place_.width, place_.height});
      } else {
        for (int row = 0; row < kRows; ++row) paint_row(row);
        paint_text();
      }
      connection_.sync();
      if (!std::exchange(announced_, true)) fmt::print("{}\n", window_.id());
      std::fflush(stdout);
    }
  }

  Connection& connection_;
  /// Only white: a window whose edges are all there is to see.
  const bool plain_;
  const Place place_;
  const int column_;
  const platform::x11::Resource<XDestroyWindow> window_;
  const platform::x11::Resource<XFreePixmap> page_;
  int offset_ = 0;
  bool lit_ = false;
  bool announced_ = false;
};

}  // namespace
}  // namespace velnor

int main(int argc, char** argv) {
  auto connection = velnor::Connection::open();
  if (argc < 6 || !connection) {
    fmt::print(stderr, "usage, on an X display: scene still|scrolling|plain X Y WIDTH HEIGHT [TITLE]\n");
    return 2;
  }
  const auto number = [&](int index) { return velnor::text::parse_number<int>(argv[index]).value_or(0); };
  const std::string_view mode = argv[1];
  velnor::Scene scene(*connection, {number(2), number(3), number(4), number(5)}, argv[6], mode == "plain");
  scene.run(mode == "scrolling");
}
