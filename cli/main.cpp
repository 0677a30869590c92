#include <fmt/format.h>

#include <csignal>
#include <string_view>

#include "cli/bridge.hpp"

namespace {

constexpr std::string_view kUsage =
    "usage: velnor COMMAND\n"
    "  mcp-bridge   relay MCP between standard I/O and the running Velnor (for agent programs)\n"
    "  watch        print a line for each new capture, as it comes\n"
    "  poll         the same, by asking again and again\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace velnor;
  std::signal(SIGPIPE, SIG_IGN);
  const std::string_view command = argc == 2 ? argv[1] : "";
  if (command != "mcp-bridge" && command != "watch" && command != "poll") {
    fmt::print(stderr, "{}", kUsage);
    return 2;
  }
  auto sign_in = cli::SignIn::open();
  if (!sign_in) {
    fmt::print(stderr, "velnor: {}\n", sign_in.error());
    return 1;
  }
  if (command == "mcp-bridge") return cli::run_bridge(*sign_in);
  if (command == "watch") return cli::run_watch(*sign_in);
  return cli::run_poll(*sign_in);
}
