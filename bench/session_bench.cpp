// What a session adds to a message's round trip, beside a WebSocket that only echoes.

#include <sys/resource.h>

#include "bench/support/report.hpp"
#include "server/support/test_server.hpp"

namespace velnor {
namespace {

constexpr int kRounds = 20;
constexpr int kTripsInARound = 500;
constexpr int kIdleSockets = 500;
constexpr std::string_view kPing = R"({"type":"ping","id":"bench","ts":1767225600000})";

Task<> echo(std::unique_ptr<net::WebSocket> socket) {
  while (auto text = (co_await socket->receive()).value_or(std::nullopt)) {
    if (!co_await socket->send(*std::move(text))) break;
  }
}

net::Router echo_router() {
  net::Router router;
  router.get("/", [](net::Request) -> Task<net::Answer> {
    co_return net::Upgrade([](auto socket, const Strand& strand) { spawn(strand, echo(std::move(socket))); });
  });
  return router;
}

void time_trips(testing::BlockingSocket& socket, std::vector<double>& microseconds) {
  for (int trip = 0; trip < kTripsInARound; ++trip) {
    microseconds.push_back(1000 * bench::time_ms([&] {
                             socket.send(std::string(kPing));
                             socket.receive().value();
                           }));
  }
}

/// The two take turns, so that both meet the same load on the machine.
void compare(testing::BlockingSocket& bare, testing::BlockingSocket& session) {
  std::vector<double> echoes;
  std::vector<double> pings;
  for (int round = 0; round < kRounds; ++round) {
    time_trips(bare, echoes);
    time_trips(session, pings);
  }
  bench::figure("bare echo, median", bench::median(echoes), "us");
  bench::at_most("ping, median", bench::median(pings), 2 * bench::median(echoes), "us");
  bench::figure("ping, p99", bench::percentile(pings, 0.99), "us");
}

void allow_many_files() {
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);
}

void run() {
  allow_many_files();
  SystemClock clock;
  testing::TestHost host(clock);
  const testing::TestServer server(host);
  const net::HttpServer echo_server(host.runtime, testing::must(net::Listener::bind({"127.0.0.1", 0})), echo_router());

  testing::BlockingSocket bare(fmt::format("ws://{}/", echo_server.address().text()));
  testing::TestClient client = server.admit();
  bench::heading("A session's round trip");
  compare(bare, client.socket());

  std::vector<testing::TestClient> idle;
  for (int i = 0; i < kIdleSockets; ++i) idle.push_back(server.connect());
  bench::heading(fmt::format("The same with {} idle, unauthenticated sockets", kIdleSockets));
  compare(bare, client.socket());
}

}  // namespace
}  // namespace velnor

int main() { velnor::run(); }
