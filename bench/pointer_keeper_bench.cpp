// Keeping the system pointer hidden while the host draws its own: how soon after a move the keeper hides it again.

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "bench/support/report.hpp"
#include "drawing/cursor_hide.hpp"

namespace velnor::bench {
namespace {

constexpr int kMoves = 20;

/// Counts what the keeper asks of the server.
class CountingHiding final : public platform::PointerHiding {
 public:
  bool holds_in_background() override { return true; }
  bool hide() override { return ++hides, true; }
  bool show() override { return true; }

  std::atomic<int> hides = 0;
};

void report_rehide() {
  CountingHiding hiding;
  drawing::CursorHide hide(hiding);
  hide.set_hidden(true);
  std::vector<double> waits;
  for (int move = 0; move < kMoves; ++move) {
    // Long enough for the quick rounds after the last move to run out: the keeper is in its slow wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    const int before = hiding.hides;
    waits.push_back(time_ms([&] {
      hide.nudge();
      while (hiding.hides == before) std::this_thread::yield();
    }));
  }
  heading(fmt::format("The pointer keeper, {} moves after a pause", kMoves));
  at_most("from a move to the next hide", median(waits), 5, "ms");
}

}  // namespace
}  // namespace velnor::bench

int main() { velnor::bench::report_rehide(); }
