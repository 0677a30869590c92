// Watches the X root for benchmarks that time what reaches the screen. Each line on standard input, "x y", names the
// point to watch from then on; once its colour is read, "watching" is printed, and "pixel MS" when it changes. The
// pointer is watched all along: "pointer MS X Y" whenever it moves. MS is the wall clock in milliseconds since 1970, so
// that a browser on the same machine can compare it with its own. Both are read every millisecond.

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

double now_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

struct Watched {
  int x = -1;
  int y = -1;
  bool read = false;
  unsigned long colour = 0;
};

/// Takes the newest point from what arrived; false once the input has ended.
bool take_points(std::string& pending, Watched& watched) {
  char buffer[256];
  const ssize_t size = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (size <= 0) return false;
  pending.append(buffer, static_cast<std::size_t>(size));
  for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
    Watched next;
    if (std::sscanf(pending.c_str(), "%d %d", &next.x, &next.y) == 2) watched = next;
  }
  return true;
}

}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("root_watch: no X display\n", stderr);
    return 1;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const Window root = DefaultRootWindow(display);
  Watched watched;
  std::string pending;
  int pointer_x = -1;
  int pointer_y = -1;
  pollfd input{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0};
  for (;;) {
    if (::poll(&input, 1, 1) > 0 && !take_points(pending, watched)) return 0;
    if (watched.x >= 0) {
      if (XImage* image = XGetImage(display, root, watched.x, watched.y, 1, 1, AllPlanes, ZPixmap)) {
        const unsigned long colour = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        if (!watched.read) {
          watched.read = true;
          watched.colour = colour;
          std::puts("watching");
        } else if (colour != watched.colour) {
          std::printf("pixel %.3f\n", now_ms());
          watched = {};
        }
      }
    }
    Window root_return = 0;
    Window child = 0;
    int x = 0;
    int y = 0;
    int child_x = 0;
    int child_y = 0;
    unsigned mask = 0;
    if (XQueryPointer(display, root, &root_return, &child, &x, &y, &child_x, &child_y, &mask) &&
        (x != pointer_x || y != pointer_y)) {
      pointer_x = x;
      pointer_y = y;
      std::printf("pointer %.3f %d %d\n", now_ms(), x, y);
    }
  }
}
