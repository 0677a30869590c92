// Reads where 20 elements of gtk3-widget-factory are, as the attach tracker does on each tick: cold (each element
// looked up by its id) and hot (from the elements found before), beside the single call that reads one element's place;
// and how soon the tracker tells of a move of their window, with the window system's hints and by polling alone.

#include "ax/arrangement.hpp"
#include "ax/attach/tracker.hpp"
#include "ax/paths.hpp"
#include "ax/support/sample_app.hpp"
#include "bench/support/report.hpp"
#include "capture/source_id.hpp"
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

constexpr int kMoves = 9;
/** Long enough for the tracker to have gone back to its slow tick; each move then waits a share of one more, so that
 * the moves fall at every phase of the slow tick. */
constexpr Duration kCooling = 600ms;
constexpr Duration kSlowTick = 250ms;

/** From asking the window manager to move the window to the tracker's report of it, once the tracker is cool. */
std::vector<double> move_reports(const testing::RealDesktop& real, ax::attach::Attach& attach, ax::Snapshots& snapshots,
                                 platform::WindowWatch* watch, const std::string& source, const std::string& id) {
  ax::attach::Tracker tracker(real.desktop, watch, attach, snapshots);
  std::mutex mutex;
  std::condition_variable heard;
  auto updates = tracker.updates().subscribe([&] { heard.notify_all(); });
  const auto wait_update = [&] {
    std::unique_lock lock(mutex);
    return heard.wait_for(lock, 2s, [&] {
      while (auto item = updates.try_recv()) {
        if (item->index() == 0 && !std::get<0>(*item).poses.empty()) return true;
      }
      return false;
    });
  };
  tracker.bind(ax::attach::Subscriber::overlay(source), source, {id});
  if (!wait_update()) throw std::runtime_error("the tracker told nothing");
  const auto number = capture::window_number(source).value();
  std::vector<double> reports;
  for (int round = 0; round < kMoves; ++round) {
    std::this_thread::sleep_for(kCooling + kSlowTick * round / kMoves);
    const auto window = real.windows->find(number).value();
    updates.drain();
    reports.push_back(bench::time_ms([&] {
      real.windows->move(number, {window.frame.x + (round % 2 ? -100 : 100), window.frame.y});
      if (!wait_update()) throw std::runtime_error("a move was not told");
    }));
  }
  return reports;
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

  const auto watch = platform::open_window_watch().value();
  const auto hinted = move_reports(real, attach, snapshots, watch.get(), source, ids.front());
  const auto polled = move_reports(real, attach, snapshots, nullptr, source, ids.front());
  bench::heading("Attach: a window moved 100 points, to the tracker's report");
  bench::at_most("with window hints, median", bench::median(hinted), 50, "ms");
  bench::figure("by polling alone, median", bench::median(polled), "ms");
}

}  // namespace
}  // namespace velnor

int main() { velnor::run(); }
