// Reads where 20 elements of gtk3-widget-factory are, as the attach tracker does on each tick: cold (each element
// looked up by its id) and hot (from the elements found before), beside the single call that reads one element's place.

#include "ax/arrangement.hpp"
#include "ax/attach/targets.hpp"
#include "ax/paths.hpp"
#include "ax/support/sample_app.hpp"
#include "bench/support/report.hpp"
#include "hub/channels.hpp"

namespace velnor {
namespace {

constexpr int kRounds = 21;
constexpr std::size_t kTargets = 20;

void collect_elements(const protocol::AttachNode& node, std::vector<std::string>& ids) {
  for (const auto& child : node.children) {
    if (ids.size() == kTargets) return;
    if (child.kind == protocol::AttachKind::element && child.frame[2] > 0) ids.push_back(child.id);
    collect_elements(child, ids);
  }
}

void run() {
  const testing::RealDesktop real;
  const testing::WidgetFactory factory(real);
  const std::string& source = factory.source();
  SystemClock clock;
  ax::Snapshots snapshots(real.desktop, clock);
  hub::Channels channels;
  ax::Arrangement arrangement(real.desktop.geometry, snapshots, channels, clock);
  ax::attach::Attach attach(real.desktop, snapshots, arrangement, clock);

  std::vector<std::string> ids;
  collect_elements(attach.read_targets(source, true).root.value(), ids);
  if (ids.size() != kTargets) throw std::runtime_error("gtk3-widget-factory shows too few elements");
  const auto one = ax::node_element(real.desktop, source, ids.front()).value();
  const ax::attach::PoseOptions options{.budget = 1s};

  std::vector<double> cold, hot, single;
  for (int round = 0; round < kRounds; ++round) {
    attach.forget(source);
    cold.push_back(bench::time_ms([&] {
      if (attach.poses(source, ids, options).poses.size() != kTargets) throw std::runtime_error("a target was lost");
    }));
    hot.push_back(bench::time_ms([&] { attach.poses(source, ids, options); }));
    single.push_back(bench::time_ms([&] { one.app->frames({&one.element, 1}); }));
  }

  bench::heading("Attach: where 20 elements of gtk3-widget-factory are");
  bench::figure("one element's place, median", bench::median(single), "ms");
  bench::at_most("hot, median", bench::median(hot), 16, "ms");
  bench::at_most("cold, median", bench::median(cold), 16, "ms");
}

}  // namespace
}  // namespace velnor

int main() { velnor::run(); }
