// CPU that a viewed, still gtk3-widget-factory costs, with its tree watched and without, side by side in one run.

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "ax/snapshots.hpp"
#include "ax/support/sample_app.hpp"
#include "bench/support/report.hpp"

namespace velnor {
namespace {

constexpr Duration kSpell = 60s;

/// User and system time of a process, in seconds.
double cpu_seconds(int pid) {
  std::ifstream stat(fmt::format("/proc/{}/stat", pid));
  std::string line;
  std::getline(stat, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;
  double user = 0, system = 0;
  fields >> user >> system;
  return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Load {
  double host = 0;
  double application = 0;
};

/// Percent of one core over the spell.
Load measure(int application) {
  const double host = cpu_seconds(getpid()), app = cpu_seconds(application);
  std::this_thread::sleep_for(kSpell);
  const double seconds = std::chrono::duration<double>(kSpell).count();
  return {100 * (cpu_seconds(getpid()) - host) / seconds, 100 * (cpu_seconds(application) - app) / seconds};
}

void run() {
  const testing::RealDesktop real;
  const testing::WidgetFactory factory(real);
  SystemClock clock;
  ax::Snapshots snapshots(real.desktop, clock);

  const Load off = measure(factory.pid());

  // As a session does: it holds an interest and takes each new snapshot.
  std::atomic<int> trees = 0;
  auto notices = snapshots.notices().subscribe();
  const auto interest = snapshots.watch(factory.source());
  snapshots.current(factory.source());
  std::jthread reader([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      if (notices.try_recv()) {
        snapshots.current(factory.source());
        ++trees;
      }
      std::this_thread::sleep_for(10ms);
    }
  });
  const Load on = measure(factory.pid());
  reader.request_stop();

  bench::heading("Accessibility: 60 s of a still gtk3-widget-factory, its tree off and on");
  bench::figure("this process, tree off", off.host, "% of a core");
  bench::at_most("this process, tree on", on.host, off.host + 1, "% of a core");
  bench::figure("the application, tree off", off.application, "% of a core");
  bench::at_most("the application, tree on", on.application, off.application + 1, "% of a core");
  bench::figure("snapshots announced while on", trees, "");
}

}  // namespace
}  // namespace velnor

int main() { velnor::run(); }
