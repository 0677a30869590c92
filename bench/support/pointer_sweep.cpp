// Moves the X pointer as a hand would, for benchmarks of what follows it: RATE moves a second for SECONDS seconds,
// round an ellipse inside the rectangle X Y WIDTH HEIGHT, on a steady schedule (a late move is not caught up). Prints
// the number of moves made once it is done.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <thread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: pointer_sweep RATE SECONDS X Y WIDTH HEIGHT\n");
    return 2;
  }
  const double rate = std::atof(argv[1]);
  const double seconds = std::atof(argv[2]);
  const double left = std::atof(argv[3]), top = std::atof(argv[4]);
  const double width = std::atof(argv[5]), height = std::atof(argv[6]);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr || rate <= 0 || seconds <= 0) return 1;

  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / rate));
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  long moves = 0;
  for (auto next = start; next < end; next += period) {
    std::this_thread::sleep_until(next);
    // Once round in two seconds, so that each move is a few points from the last.
    const double angle = 2 * std::numbers::pi * std::chrono::duration<double>(next - start).count() / 2;
    const int x = static_cast<int>(std::lround(left + width / 2 + width / 2 * std::cos(angle)));
    const int y = static_cast<int>(std::lround(top + height / 2 + height / 2 * std::sin(angle)));
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XFlush(display);
    ++moves;
  }
  XSync(display, False);
  XCloseDisplay(display);
  std::printf("%ld\n", moves);
  return 0;
}
