#include "server/lan/client_dir.hpp"
#include "server/lan/ports.hpp"
#include "support/testing.hpp"

namespace velnor::server {
namespace {

using namespace testing;

TEST(SessionPort, ChosenPortIsBoundOrNothingIs) {
  std::uint16_t port = 0;
  {
    const ScopedEnv any("VELNOR_PORT", "0");
    const auto first = ports::resolve_session();
    port = first.value().address().port;
    ASSERT_NE(port, 0);

    const ScopedEnv taken("VELNOR_PORT", std::to_string(port));
    EXPECT_EQ(ports::resolve_session().error().text(), "no free session port in 36400..=36400 (1 block(s) tried)");
  }
  const ScopedEnv freed("VELNOR_PORT", fmt::format("+{}", port));
  EXPECT_EQ(ports::resolve_session().value().address().text(), fmt::format("0.0.0.0:{}", port));
}

TEST(SessionPort, WithoutAValidChoiceTheBlocksAreTriedInOrder) {
  const ScopedEnv invalid("VELNOR_PORT", "70000");
  std::vector<net::Listener> held;
  auto next = ports::resolve_session();
  for (; next; next = ports::resolve_session()) {
    const std::uint16_t port = next->address().port;
    ASSERT_THAT(port, ::testing::AnyOf(36400, 36500, 36600, 36700, 36800, 36900));
    held.push_back(*std::move(next));
  }
  EXPECT_TRUE(std::ranges::is_sorted(held, {}, [](const net::Listener& listener) { return listener.address().port; }));
  EXPECT_EQ(next.error().text(), "no free session port in 36400..=36900 (6 block(s) tried)");
}

TEST(ClientDir, VariableGoesBeforeTheInstalledCopy) {
  const auto resources = temp_dir();
  const ScopedEnv unset("VELNOR_CLIENT_DIR", std::nullopt);
  EXPECT_NE(client_dir(resources.path()), resources.path() / "client-dist");
  fs::create_directory(resources.path() / "client-dist");
  EXPECT_EQ(client_dir(resources.path()), resources.path() / "client-dist");

  const ScopedEnv chosen("VELNOR_CLIENT_DIR", "/nowhere");
  EXPECT_EQ(client_dir(resources.path()), "/nowhere");
  const CapturedLog log;
  announce_client_dir("/nowhere");
  EXPECT_THAT(log.text(), ::testing::HasSubstr("serving web client from /nowhere — no index.html there"));
}

TEST(ClientDir, AgesAreRough) {
  const std::pair<int, std::string> cases[] = {{-5, "just now"},  {90, "just now"},    {91, "1m ago"},
                                               {3599, "59m ago"}, {3600, "1h00m ago"}, {7384, "2h03m ago"},
                                               {86400, "1d ago"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(rough_age(std::chrono::seconds(seconds)), text);
}

}  // namespace
}  // namespace velnor::server
