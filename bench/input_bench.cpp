// From a pointer message on the socket to its X event, beside the least that could do the same: a loopback hop and one
// XTest call.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "base/thread.hpp"
#include "base/unique_fd.hpp"
#include "bench/support/report.hpp"
#include "input/support/input_host.hpp"
#include "platform/support/input_probe.hpp"

namespace velnor {
namespace {

using testing::must;

constexpr int kRounds = 10;
/// A round takes a second. Each of its samples goes one pixel further, and so can be told from the others.
constexpr int kSamplesPerSecond = 240;
constexpr double kAllowanceMs = 1;

/// Moves the pointer to each column that it is sent over TCP.
class BareInjector {
 public:
  static constexpr int kRow = 100;

  BareInjector() {
    sockaddr_in address{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    auto* const generic = reinterpret_cast<sockaddr*>(&address);
    socklen_t size = sizeof address;
    const int on = 1;
    const UniqueFd listener(::socket(AF_INET, SOCK_STREAM, 0));
    if (::bind(listener.get(), generic, size) != 0 || ::listen(listener.get(), 1) != 0 ||
        ::getsockname(listener.get(), generic, &size) != 0 || ::connect(sender_.get(), generic, size) != 0 ||
        ::setsockopt(sender_.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
      must<void>(fail_errno("connecting over loopback"));
    }
    thread_ =
        start_thread("bare", [this, socket = UniqueFd(::accept(listener.get(), nullptr, nullptr))](std::stop_token) {
          const auto mouse = must(devices_->open_input());
          for (int x = 0; ::recv(socket.get(), &x, sizeof x, MSG_WAITALL) == sizeof x;) must(mouse->move_to(x, kRow));
        });
  }
  ~BareInjector() { sender_.reset(); }

  void send(int x) { ::send(sender_.get(), &x, sizeof x, 0); }

 private:
  std::unique_ptr<platform::InputDevices> devices_ = platform::open_input_devices();
  UniqueFd sender_{::socket(AF_INET, SOCK_STREAM, 0)};
  std::jthread thread_;
};

struct Tally {
  std::vector<double> latencies_ms;
  int lost_or_reordered = 0;
};

void run_round(FunctionRef<void(int)> send, Tally& tally) {
  const testing::InputProbe probe;
  std::vector<Instant> sent;
  const Instant start = Instant::clock::now();
  for (int x = 0; x < kSamplesPerSecond; ++x) {
    std::this_thread::sleep_until(start + x * Duration(1s) / kSamplesPerSecond);
    sent.push_back(Instant::clock::now());
    send(x);
  }
  probe.await(sent.size(), {"move"});

  const auto events = probe.events();
  for (std::size_t x = 0; x < sent.size(); ++x) {
    if (x < events.size() && events[x].at.x == static_cast<double>(x)) {
      tally.latencies_ms.push_back(bench::to_ms(events[x].received - sent[x]));
    } else {
      ++tally.lost_or_reordered;
    }
  }
}

void measure() {
  testing::InputHost host;
  testing::TestClient client = host.viewer(hub::PermissionSetting::allow);
  const Rect display = host.host.screen.geometry().display_rect(host.host.display()).value();
  BareInjector bare;

  // The two take turns, so that both meet the same load on the machine.
  Tally floor;
  Tally session;
  for (int round = 0; round < kRounds; ++round) {
    run_round([&](int x) { bare.send(x); }, floor);
    run_round([&](int x) { client.send(protocol::client::PointerMove{{.x = x / display.width, .y = 0.5}}); }, session);
    client.sync();
  }

  bench::heading("From a pointer message to its X event, at 240 a second");
  bench::figure("loopback hop and XTest, median", bench::median(floor.latencies_ms), "ms");
  bench::at_most("session, median", bench::median(session.latencies_ms),
                 bench::median(floor.latencies_ms) + kAllowanceMs, "ms");
  bench::figure("loopback hop and XTest, p95", bench::percentile(floor.latencies_ms, 0.95), "ms");
  bench::figure("session, p95", bench::percentile(session.latencies_ms, 0.95), "ms");
  bench::at_most("lost or reordered", session.lost_or_reordered, 0, "samples");
}

}  // namespace
}  // namespace velnor

int main() { velnor::measure(); }
