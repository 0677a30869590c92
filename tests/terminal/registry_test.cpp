#include "terminal/registry.hpp"

#include <future>

#include "base/ranges.hpp"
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
  void open_busy(const std::string& tab) { open_busy(TerminalKey{client, tab}); }
  void open_busy(const TerminalKey& key) {
    const auto shell = must(registry.open_shell(key, {80, 24})).terminal;
    ASSERT_TRUE(eventually([&] { return shell->scrollback().contains(ShellSandbox::kPrompt); }));
    must(shell->write("sleep 1000\n"));
    ASSERT_TRUE(eventually([&] { return registry.busy(key).value_or("").starts_with("sleep"); }));
  }

  /// Such as "build orphaned".
  std::vector<std::string> tabs() {
    std::vector<std::string> tabs;
    for (const auto& row : registry.list_terminals())
      tabs.push_back(fmt::format("{} {}", row.tab_id, name_of(row.attachment)));
    return tabs;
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

TEST_F(Terminals, AShellThatTmuxSaysNothingAboutCountsAsBusy) {
  open("tab");
  const ScopedEnv without_tmux("SHELL", "/bin/true");
  registry.forget_tmux();
  registry.orphan_terminals_for(client);
  EXPECT_THAT(tabs(), ElementsAre("tab orphaned"));
  EXPECT_EQ(error_of(registry.open_shell({client, "joins"}, {}, "work")), "tmux is not installed on this computer");
}

TEST_F(Terminals, ClosingAShellWhoseSessionIsGoneEndsNoLaterSession) {
  sandbox.start_session("work", "cat");
  const auto ended = open("ended");
  sandbox.tmux({"kill-session", "-t", "=velnor-ipad"});
  ASSERT_TRUE(eventually([&] { return ended->exited(); }));
  open("later");
  registry.close_terminal({client, "ended"});
  EXPECT_THAT(sandbox.session_names(), ElementsAre("velnor-ipad-2", "work"));
}

TEST_F(Terminals, NeitherAJoinedShellNorAnAgentsOutlivesItsClientAndAFinishedOneIsReaped) {
  must(hub.switches().set_terminal_tmux_enabled(false));
  const std::string agents_client = launch_client(hub, authorize_app(hub)).client_id;
  open_busy(TerminalKey{agents_client, "agent"});
  sandbox.start_session("work", "cat");
  open("joined", "work");
  open_busy("detached");
  ASSERT_TRUE(registry.detach_terminal({client, "detached"}));

  registry.orphan_terminals_for(agents_client);
  registry.orphan_terminals_for(client);
  ASSERT_THAT(tabs(), ElementsAre("detached kept"));
  EXPECT_THAT(sandbox.session_names(), ElementsAre("work"));

  const auto shell = registry.terminal({client, "detached"});
  shell->kill();
  ASSERT_TRUE(eventually([&] { return shell->exited(); }));
  EXPECT_FALSE(registry.adopt_terminal({client, "detached"}));
  EXPECT_THAT(tabs(), IsEmpty());
}

TEST_F(Terminals, ARowShowsTheJoinedPaneAndEndingItEndsExactlyThatSession) {
  sandbox.start_session("work", "cat");
  sandbox.tmux({"new-session", "-d", "-s", "work\\;", R"(seq 9; printf '\033[31mred\n'; exec cat)"});
  open("tab", "work;");
  ASSERT_TRUE(eventually([&] { return registry.list_terminals().at(0).busy == "cat"; }));
  ASSERT_TRUE(eventually([&] { return contains(registry.list_terminals().at(0).tail, "\033[31mred"); }));
  const TerminalInfo row = registry.list_terminals().at(0);
  EXPECT_EQ(json::write(row),
            fmt::format(R"({{"clientId":"{0}","tabId":"tab","principalKind":"device","principalId":"{0}",)"
                        R"("principalName":"iPad","openedAt":{1},"cols":80,"rows":24,"command":null,)"
                        R"("attachment":"attached","detachedAt":null,"busy":"cat","tmux":"work;","session":"work;",)"
                        R"("attach":"tmux attach -t '=work;:' -f ignore-size",)"
                        R"("tail":["3","4","5","6","7","8","9","\u001b[31mred"]}})",
                        client, row.opened_at));
  EXPECT_TRUE(registry.close_terminal_session({client, "tab"}));
  EXPECT_THAT(sandbox.session_names(), ElementsAre("work"));
}

TEST_F(Terminals, ATmuxThatFailsOrIsNoProgramGivesAPlainShell) {
  const fs::path broken = sandbox.home() / "tmux";
  must(fsutil::write_atomic(broken, "#!/bin/sh\necho no sockets >&2; exit 1"));
  fs::permissions(broken, fs::perms::owner_all);
  must(fsutil::write_atomic(sandbox.home() / ".bash_profile", "echo /bin/sh; printf Welcome; PATH=$HOME:$PATH"));
  const CapturedLog log;
  open("tab");
  EXPECT_EQ(registry.list_terminals().at(0).session, std::nullopt);
  EXPECT_THAT(log.text(), HasSubstr("tmux could not create a session: no sockets"));
  EXPECT_FALSE(registry.close_terminal_session({client, "tab"}));

  must(fsutil::write_atomic(sandbox.home() / ".bash_profile", "tmux() { :; }"));
  must(hub.switches().set_terminal_tmux_enabled(true));
  EXPECT_FALSE(registry.tmux().tmux());
}

TEST_F(Terminals, ACommandIsListedUntilItFinishesOrIsStopped) {
  const auto start = [&](const std::string& command, const fs::path& cwd) {
    return registry.start_agent_command("mcp", "app", "Agent", command, cwd);
  };
  EXPECT_FALSE(start("true", "/no/such/folder"));
  auto quick = must(start("cd /", sandbox.home()));
  auto slow = must(start("echo started; sleep 1000", "/"));
  auto outcome = std::async(std::launch::async, [&] { return std::move(slow.wait).wait(kPatience); });
  registry.remember_agent_cwd("app", std::move(quick.wait).wait(kPatience).cwd.value());
  registry.finish_agent_command(quick.key);
  EXPECT_EQ(registry.agent_cwd("app"), "/");
  EXPECT_TRUE(eventually([&] { return contains(registry.list_terminals().at(0).tail, "started"); }));

  EventLog events(hub);
  registry.close_terminals_for_principal(hub::PrincipalRef::device("app"));
  EXPECT_THAT(tabs(), ElementsAre("cmd-2 attached"));
  registry.close_terminals_for("mcp");
  EXPECT_TRUE(outcome.get().stopped);
  registry.finish_agent_command(slow.key);
  EXPECT_THAT(events.take_names(), ElementsAre("terminal:changed"));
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
