#include "terminal/registry.hpp"

#include "hub/settings/switches.hpp"
#include "hub/support/test_hub.hpp"
#include "terminal/support/sandbox.hpp"

namespace velnor::terminal {
namespace {

using namespace testing;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

struct Terminals : ::testing::Test {
  std::shared_ptr<Terminal> open(const std::string& tab, const std::optional<std::string>& join = std::nullopt) {
    return must(registry.open_shell({client, tab}, {80, 24}, join)).terminal;
  }

  /// Starts a job in a new shell.
  void open_busy(const std::string& tab) {
    const auto shell = open(tab);
    ASSERT_TRUE(eventually([&] { return shell->scrollback().contains(ShellSandbox::kPrompt); }));
    must(shell->write("sleep 1000\n"));
    ASSERT_TRUE(eventually([&] { return registry.busy({client, tab}).value_or("").starts_with("sleep"); }));
  }

  ShellSandbox sandbox;
  SystemClock clock;
  TestHub hub{clock};
  Registry registry{hub};
  std::string client = trusted_device(hub, "iPad").client_id;
};

TEST_F(Terminals, RacingOpensNeitherPassALimitNorReplaceAShell) {
  must(hub.switches().set_terminal_tmux_enabled(false));
  std::atomic<int> opened = 0;
  {
    std::vector<std::jthread> racers;
    for (int i = 0; i < 24; ++i) {
      racers.emplace_back(
          [&, i] { opened += registry.open_shell({client, std::to_string(i / 2)}, {80, 24}).has_value(); });
    }
  }
  EXPECT_EQ(opened, 8);
  const auto rows = registry.list_terminals();
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(error_of(registry.open_shell({client, rows[0].tab_id}, {80, 24})),
            fmt::format("terminal {} is already open", rows[0].tab_id));

  std::vector<Registry::StartedCommand> commands;
  for (int i = 0; i < 24; ++i) {
    commands.push_back(must(registry.start_agent_command(fmt::format("mcp_{}", i / 8), "app", "Agent", "true", "/")));
  }
  EXPECT_EQ(commands.back().key.tab_id, "cmd-24");
  EXPECT_EQ(error_of(registry.open_shell({"other", "1"}, {80, 24})), "this computer is already running 32 terminals");
  registry.close_terminals_for_principal(hub::PrincipalRef::agent("app"));
  EXPECT_TRUE(std::move(commands[0].wait).wait(kPatience).stopped);
  EXPECT_EQ(registry.list_terminals().size(), 8u);
}

TEST_F(Terminals, TheFirstTmuxShellSweepsOnlyIdleUnattendedLeftovers) {
  for (const char* idle : {"velnor-idle", "velnor-attended", "work"}) sandbox.start_session(idle, "bash");
  sandbox.start_session("velnor-busy", "cat");
  open("joined", "velnor-attended");
  ASSERT_TRUE(eventually([&] { return !sandbox.tmux({"list-clients"}).empty(); }));

  open("own");
  EXPECT_THAT(sandbox.session_names(), UnorderedElementsAre("velnor-attended", "velnor-busy", "velnor-ipad", "work"));
  EXPECT_EQ(registry.joinable_tmux_sessions().size(), 3u);
  registry.close_all_terminals();
  EXPECT_THAT(sandbox.session_names(), UnorderedElementsAre("velnor-attended", "velnor-busy", "work"));
}

TEST_F(Terminals, AVanishedSessionDoesNotCostItsNamesakeItsWork) {
  open("vanishes");
  open_busy("busy");
  open("idle");
  ASSERT_THAT(sandbox.session_names(), ElementsAre("velnor-ipad", "velnor-ipad-2", "velnor-ipad-3"));
  ASSERT_TRUE(eventually([&] { return !registry.busy({client, "idle"}); }));
  registry.close_terminal({client, "idle"});
  sandbox.tmux({"kill-session", "-t", "=velnor-ipad"});
  ASSERT_TRUE(eventually([&] { return registry.terminal({client, "vanishes"})->exited(); }));

  registry.orphan_terminals_for(client);
  EXPECT_THAT(sandbox.session_names(), ElementsAre("velnor-ipad-2"));
  const auto rows = registry.list_terminals();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].attachment, Attachment::orphaned);
  EXPECT_EQ(rows[0].busy, "sleep");
  EXPECT_THAT(rows[0].tail, Contains(HasSubstr("sleep 1000")));
  EXPECT_TRUE(registry.keep_terminal({client, "busy"}));
  EXPECT_FALSE(registry.keep_terminal({client, "busy"}));
}

TEST_F(Terminals, ATabThatSwitchesToAnotherSessionIsClosed) {
  sandbox.start_session("private", "cat");
  const auto shell = open("tab");
  ASSERT_TRUE(eventually([&] { return !sandbox.tmux({"list-clients"}).empty(); }));
  sandbox.tmux({"switch-client", "-c", shell->tty(), "-t", "=private"});
  ASSERT_TRUE(eventually([&] { return shell->exited(); }));
  EXPECT_THAT(registry.list_terminals(), IsEmpty());
  EXPECT_THAT(sandbox.session_names(), ElementsAre("private"));
}

TEST_F(Terminals, AShellEndsEvenWhileABackgroundJobHoldsItsTerminal) {
  must(hub.switches().set_terminal_tmux_enabled(false));
  OpenTerminal shell = must(registry.open_shell({client, "tab"}, {80, 24}));
  must(shell.terminal->write("(while echo; do sleep 0.1; done) & exit 3\n"));
  std::optional<TerminalEvent> event;
  ASSERT_TRUE(eventually([&] { return (event = shell.output.try_recv()) && std::holds_alternative<Exit>(*event); }));
  EXPECT_EQ(std::get<Exit>(*event).code, 3);
}

}  // namespace
}  // namespace velnor::terminal
