// Reads the tree of gtk3-widget-factory with calls sent ahead of their answers, and with one call at a time.

#include "ax/support/sample_app.hpp"
#include "ax/walk.hpp"
#include "bench/support/report.hpp"
#include "capture/source_id.hpp"

namespace velnor {
namespace {

constexpr int kRounds = 21;

std::size_t count_nodes(const protocol::AxNode& node) {
  std::size_t count = 1;
  for (const auto& child : node.children) count += count_nodes(child);
  return count;
}

void run() {
  const testing::RealDesktop real;
  const auto serial = platform::open_accessibility(1);
  const ax::Desktop one_at_a_time{*serial, real.desktop.geometry};
  const testing::WidgetFactory factory(real);
  const std::string& source = factory.source();

  // In turns, so that a change in the machine's load meets both alike.
  std::vector<double> batched, single;
  for (int round = 0; round < kRounds; ++round) {
    batched.push_back(bench::time_ms([&] { ax::window_walk(real.desktop, source).value(); }));
    single.push_back(bench::time_ms([&] { ax::window_walk(one_at_a_time, source).value(); }));
  }

  bench::heading("Accessibility: the tree of gtk3-widget-factory");
  bench::figure("nodes", static_cast<double>(count_nodes(ax::window_walk(real.desktop, source).value())), "");
  bench::figure("one call at a time, median", bench::median(single), "ms");
  bench::at_most("batched, median", bench::median(batched), bench::median(single) / 2, "ms");
}

}  // namespace
}  // namespace velnor

int main() { velnor::run(); }
