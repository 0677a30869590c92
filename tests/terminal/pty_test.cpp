#include "terminal/pty/terminal.hpp"
#include "terminal/support/sandbox.hpp"

namespace velnor::terminal {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::StartsWith;

struct Programs : ::testing::Test {
  /// Without a subscriber.
  static std::shared_ptr<Terminal> start(const std::string& script, TerminalSize size = {80, 24}) {
    return must(Terminal::spawn_command(size, {{"sh", "-c", script}})).terminal;
  }

  static bool ends(const Terminal& terminal) {
    return eventually([&] { return terminal.exited(); });
  }

  ShellSandbox sandbox;
};

TEST_F(Programs, GetAControllingTerminalThatSpeaksUtf8InTheHomeFolder) {
  const ScopedEnv locale("LC_ALL", "C");
  const auto terminal = start("echo $TERM $PWD $(stty size </dev/tty) $(locale charmap)", {0, 0});
  ASSERT_TRUE(ends(*terminal));
  EXPECT_EQ(terminal->scrollback(), fmt::format("xterm-256color {} 1 1 UTF-8\r\n", sandbox.home().native()));
  EXPECT_EQ(error_of(terminal->write("x")), "write to pty: the program has ended");
  EXPECT_THAT(error_of(Terminal::spawn_command({}, {{"/no/such/shell"}})), StartsWith("spawn shell: "));
}

TEST_F(Programs, LeaveExactlyTheirLastOutputInTheScrollback) {
  const auto terminal = start("seq 200000");
  std::string printed;
  for (int i = 1; i <= 200'000; ++i) printed += fmt::format("{}\r\n", i);
  ASSERT_TRUE(ends(*terminal));
  EXPECT_TRUE(terminal->scrollback() == printed.substr(printed.size() - Scrollback::kCapacity));
  EXPECT_THAT(terminal->tail(2), ElementsAre("199999", "200000"));
}

TEST_F(Programs, ThatDoNotReadHoldUpNobodyAndGetTheirInputLater) {
  const auto terminal =
      start("stty raw -echo; echo ready; until [ -e go ]; do sleep .01; done; head -c 999999 | wc -c");
  ASSERT_TRUE(eventually([&] { return terminal->scrollback() == "ready\n"; }));
  must(terminal->write(std::string(999'999, 'x')));
  EXPECT_EQ(error_of(terminal->write(std::string(4 << 20, 'x'))), "write to pty: the program is not reading");
  must(fsutil::write_atomic(sandbox.home() / "go", ""));
  ASSERT_TRUE(ends(*terminal));
  EXPECT_EQ(terminal->scrollback(), "ready\n999999\n");
}

TEST_F(Programs, AreReapedThoughTheirSubscriberDoesNotRead) {
  auto [terminal, output] = must(Terminal::spawn_command({80, 24}, {{"yes"}}));
  ASSERT_TRUE(eventually([&] { return terminal->scrollback().size() >= Scrollback::kMaxUnread; }));
  terminal->kill();
  ASSERT_TRUE(ends(*terminal));
  EXPECT_FALSE(has_children());

  std::string received;
  TerminalEvent event = output.try_recv().value();
  for (; std::holds_alternative<Output>(event); event = output.try_recv().value())
    received += std::get<Output>(event).bytes;
  EXPECT_TRUE(received == terminal->scrollback());
  EXPECT_EQ(std::get<Exit>(event).code, 137);
}

TEST_F(Programs, InFrontOfTheShellAreNamedBriefly) {
  const auto terminal = start(fmt::format("set -m; /bin/sleep 1000 {}; exit", std::string(200, '0')));
  EXPECT_TRUE(eventually([&] { return terminal->busy() == "sleep 1000 " + std::string(69, '0') + "…"; }));
}

}  // namespace
}  // namespace velnor::terminal
