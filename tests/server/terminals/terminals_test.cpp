#include "server/features/terminals.hpp"

#include "base/base64.hpp"
#include "base/text.hpp"
#include "hub/permissions/editor.hpp"
#include "hub/permissions/prompts.hpp"
#include "hub/settings/switches.hpp"
#include "server/support/session_fixture.hpp"
#include "terminal/registry.hpp"
#include "terminal/support/sandbox.hpp"

namespace velnor::server {
namespace {

using namespace protocol::client;
using namespace testing;
using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;

std::string bytes_of(const json::Value& output) { return must(base64::decode(*output["data"].get_if<std::string>())); }

void type(TestClient& client, std::string_view keys) { client.send(TerminalData{"tab", base64::encode(keys)}); }

/// All output up to the chunk that completes `text`.
std::string read_until(TestClient& client, std::string_view text) {
  std::string output;
  for (std::size_t from = 0; output.find(text, from) == std::string::npos;) {
    from = output.size() - std::min(output.size(), text.size());
    output += bytes_of(client.expect("terminal-output"));
  }
  return output;
}

class TerminalTabs : protected ShellSandbox, public SessionFixture {
 protected:
  TerminalTabs() {
    must(hub_.switches().set_terminal_enabled(true));
    must(hub_.switches().set_terminal_tmux_enabled(false));
    set_default(hub::GlobalPermission::allow);
    restart_with({feature<TerminalsFeature>(registry_)});
  }
  ~TerminalTabs() override {
    server_.reset();
    host_.runtime.shutdown();
  }

  void set_default(hub::GlobalPermission value) {
    must(hub_.permission_editor().set_global_permission(hub::PrincipalKind::device, protocol::Resource::terminal,
                                                        value));
  }

  /// Gives what the shell printed up to its prompt.
  static std::string open(TestClient& client) {
    client.send(TerminalOpen{"tab", 80, 24});
    return read_until(client, fmt::format("{} ", kPrompt));
  }

  [[nodiscard]] bool runs(const TestClient& client, std::string_view job) {
    return eventually([&] { return registry_.busy({client.client_id(), "tab"}) == job; });
  }

  terminal::Registry registry_{hub_};
};

TEST_F(TerminalTabs, AShellIsTypedIntoResizedAndClosedAfterTheBusyQuestionLeavingNothing) {
  TestClient client = server_->admit();
  client.expect("terminal-tmux");
  const std::size_t descriptors = count_descriptors();
  open(client);
  client.send(TerminalResize{"tab", 132, 43});
  client.send(TerminalData{"tab", "not Base64"});
  type(client, "stty size; cat -n\n");
  read_until(client, "43 132");
  ASSERT_TRUE(runs(client, "cat -n"));

  client.send(TerminalClose{"tab"});
  EXPECT_EQ(client.expect("terminal-busy")["command"], "cat -n");
  client.send(TerminalClose{"tab", true});
  client.expect("terminal-exit");
  EXPECT_TRUE(eventually([&] { return !has_children() && count_descriptors() <= descriptors; }));
}

TEST_F(TerminalTabs, ReplayAndStreamJoinExactlyWhileTheShellPrints) {
  TestClient client = server_->admit();
  std::string screen = open(client);
  type(client, "for i in {1..20000}; do echo $i; done; echo end-$?\n");
  for (int round = 0; round < 5; ++round) {
    client.send(TerminalDetach{"tab"});
    client.send(TerminalOpen{"tab", 80, 24});
    client.expect("terminal-opened");
    const json::Value replay = client.next();
    ASSERT_EQ(replay["replay"], true);
    ASSERT_TRUE(bytes_of(replay).starts_with(screen));
    screen = bytes_of(replay);
  }
  while (!screen.contains("end-0")) screen += bytes_of(client.expect("terminal-output"));

  std::string numbers;
  for (int i = 1; i <= 20000; ++i) numbers += fmt::format("{}\r\n", i);
  EXPECT_TRUE(screen.contains(numbers + "end-0"));
}

TEST_F(TerminalTabs, OnlyABusyShellOutlivesItsClientAndOnlyThatClientGetsItBack) {
  std::optional<TestClient> first = server_->admit();
  const hub::AuthRequest credentials = first->credentials();
  open(*first);
  type(*first, "cat\n");
  ASSERT_TRUE(runs(*first, "cat"));
  first->send(TerminalOpen{"idle", 80, 24});
  read_until(*first, kPrompt);
  first.reset();
  ASSERT_TRUE(sessions_come_to(0));

  TestClient stranger = server_->admit();
  stranger.send(TerminalHello{});
  EXPECT_EQ(stranger.expect("terminal-sessions")["sessions"], json::Array{});

  TestClient back = server_->admit(credentials);
  back.send(TerminalHello{});
  const json::Value sessions = back.expect("terminal-sessions")["sessions"];
  EXPECT_EQ(sessions[0]["state"], "orphaned");
  EXPECT_EQ(sessions[0]["command"], "cat");
  EXPECT_TRUE(sessions[1].is_null());

  // A reloaded page is back before its old session has ended.
  open(back);
  TestClient reloaded = server_->admit(credentials);
  open(reloaded);
  type(reloaded, "still here\n");
  read_until(reloaded, "still here\r\nstill here");
}

TEST_F(TerminalTabs, ANinthTabIsRefusedAndADenialClosesTheRest) {
  TestClient client = server_->admit();
  for (int tab = 1; tab <= 9; ++tab) client.send(TerminalOpen{std::to_string(tab), 80, 24});
  EXPECT_EQ(
      client.expect("terminal-exit"),
      parse_json(R"({"type":"terminal-exit","tabId":"9","error":"a session may keep 8 terminals open at once"})"));
  set_default(hub::GlobalPermission::deny);
  EXPECT_TRUE(eventually([&] { return registry_.list_terminals().empty(); }));
}

TEST_F(TerminalTabs, EndlessOutputToAClientThatDoesNotReadIsHeldBackAndCanBeInterrupted) {
  TestClient client = server_->admit();
  open(client);
  type(client, "sh -c 'echo $$ >pid; exec yes'\n");
  ASSERT_TRUE(runs(client, "yes"));
  const fs::path written = fmt::format("/proc/{}/io", text::trim(must(fsutil::read_file(home() / "pid"))));
  // It stands still once every buffer on the way is full.
  std::string last;
  int same = 0;
  ASSERT_TRUE(eventually([&] {
    const std::string now = must(fsutil::read_file(written));
    same = std::exchange(last, now) == now ? same + 1 : 0;
    return same == 100;
  }));

  type(client, "\x03");
  // While the process is being reaped, its entry answers "no such process" rather than "not found".
  ASSERT_TRUE(eventually([&] {
    std::error_code gone;
    return !fs::exists(written, gone);
  }));
  EXPECT_LT(read_until(client, kPrompt).size(), 32u << 20);
}

TEST_F(TerminalTabs, TheSwitchIsToldBeforeTheDetachedShellsAreListed) {
  TestClient client = server_->admit();
  must(hub_.switches().set_terminal_enabled(false));
  EXPECT_THAT(types_of(client.until("terminal-sessions")), Contains("terminal-state"));
}

TEST_F(TerminalTabs, AClientThatWasRefusedLearnsNothingOfTmux) {
  start_session("secret|plans", "cat");
  set_default(hub::GlobalPermission::ask);
  TestClient client = server_->admit();
  EXPECT_EQ(client.expect("terminal-tmux")["sessions"][0]["name"], "secret|plans");
  client.send(TerminalAttach{"tab", "secret", 80, 24});
  EXPECT_EQ(client.expect("terminal-exit")["error"], "That tmux session is no longer running.");

  client.send(TerminalAttach{"tab", "secret|plans", 80, 24});
  client.sync();
  const auto prompts = hub_.prompts().list_pending_permissions();
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_EQ(prompts[0].detail, "attach to tmux session \"secret|plans\"");
  hub_.permission_editor().respond_permission(prompts[0].request_id, false, hub::PermissionGrant::session);

  clock_.advance(5s);
  EXPECT_EQ(client.expect("terminal-tmux")["sessions"], json::Array{});
  client.send(TerminalAttach{"tab", "missing", 80, 24});
  client.send(TerminalOpen{"tab", 80, 24});
  EXPECT_THAT(types_of(client.sync()), Not(Contains("terminal-exit")));
  EXPECT_THAT(registry_.list_terminals(), IsEmpty());
}

}  // namespace
}  // namespace velnor::server
