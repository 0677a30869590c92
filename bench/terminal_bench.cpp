// What the way to a client costs a terminal without tmux: in output rate, and in a key's echo.

#include <poll.h>

#include "base/base64.hpp"
#include "bench/support/report.hpp"
#include "hub/permissions/editor.hpp"
#include "hub/settings/switches.hpp"
#include "server/features/terminals.hpp"
#include "server/support/test_server.hpp"
#include "terminal/pty/pty.hpp"
#include "terminal/reading.hpp"
#include "terminal/registry.hpp"
#include "terminal/support/sandbox.hpp"

namespace velnor {
namespace {

using namespace protocol::client;
using testing::must;
using testing::TestClient;

constexpr int kRounds = 5;
constexpr int kKeys = 2000;
constexpr double kMegabytes = 32;
/// Lines of a usual length, then a byte that marks the end.
constexpr std::string_view kFlood = "yes $(seq -s '' 40) | head -c 32M; printf '\\1'";

double read_directly() {
  const auto pty = must(terminal::Pty::open({80, 24}));
  const auto child = must(process::Child::spawn({{"sh", "-c", std::string(kFlood)}}, {.terminal = pty.tty()}));
  return bench::time_ms([&] {
    pollfd stream{pty.fd(), POLLIN, 0};
    for (bool ended = false; !ended && ::poll(&stream, 1, -1) > 0;) {
      terminal::read_ready(stream, 1, [&](std::string_view bytes) { ended = bytes.contains('\1'); });
    }
  });
}

void type(TestClient& client, std::string_view keys) { client.send(TerminalData{"tab", base64::encode(keys)}); }

void read_until(TestClient& client, char byte) {
  while (!must(base64::decode(*client.expect("terminal-output")["data"].get_if<std::string>())).contains(byte))
    continue;
}

void compare_rates(TestClient& client) {
  std::vector<double> direct;
  std::vector<double> remote;
  for (int round = 0; round < kRounds; ++round) {
    direct.push_back(1000 * kMegabytes / read_directly());
    type(client, fmt::format("{}\n", kFlood));
    remote.push_back(1000 * kMegabytes / bench::time_ms([&] { read_until(client, '\1'); }));
  }
  bench::figure("read from the pty directly", bench::median(direct), "MiB/s");
  bench::at_least("received by a WebSocket client", bench::median(remote), bench::median(direct) / 2, "MiB/s");
}

void compare_echoes(TestClient& client) {
  type(client, "stty raw -echo; printf '\\1'; cat\n");
  read_until(client, '\1');
  std::vector<double> pings;
  std::vector<double> echoes;
  for (int key = 0; key < kKeys; ++key) {
    pings.push_back(bench::time_ms([&] { client.sync(); }));
    echoes.push_back(bench::time_ms([&] {
      type(client, "x");
      read_until(client, 'x');
    }));
  }
  bench::figure("ping, median", bench::median(pings), "ms");
  bench::at_most("a key's echo, median", bench::median(echoes), bench::median(pings) + 1, "ms");
}

void run() {
  const testing::ShellSandbox sandbox;
  SystemClock clock;
  testing::TestHost host(clock);
  must(host.hub.switches().set_terminal_enabled(true));
  must(host.hub.switches().set_terminal_tmux_enabled(false));
  must(host.hub.permission_editor().set_global_permission(hub::PrincipalKind::device, protocol::Resource::terminal,
                                                          hub::GlobalPermission::allow));
  terminal::Registry registry(host.hub);
  {
    const testing::TestServer server(host, {server::feature<server::TerminalsFeature>(registry)});
    TestClient client = server.admit();
    client.send(TerminalOpen{"tab", 80, 24});
    read_until(client, '>');
    bench::heading("A terminal without tmux");
    compare_rates(client);
    compare_echoes(client);
  }
  host.runtime.shutdown();
}

}  // namespace
}  // namespace velnor

int main() { velnor::run(); }
