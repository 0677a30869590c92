#include <gtest/gtest.h>

#include "base/base64.hpp"
#include "base/crypto.hpp"
#include "mcp/authorization.hpp"
#include "mcp/catalog.hpp"
#include "mcp/feeds.hpp"
#include "mcp/guard.hpp"
#include "mcp/seats.hpp"
#include "mcp/server.hpp"
#include "support/testing.hpp"

namespace velnor::mcp {
namespace {

using namespace testing;

net::Request with_headers(net::Headers headers) {
  net::Request request;
  request.headers = std::move(headers);
  return request;
}

TEST(ForeignRequests, OnlyTheLoopbackNamesWithTheirPortAndNoForeignOriginPass) {
  struct Case {
    net::Headers headers;
    std::optional<int> refusal;
  };
  const Case cases[] = {
      {{{"Host", "127.0.0.1:4100"}}, std::nullopt},
      {{{"Host", "LocalHost:4100"}}, std::nullopt},
      {{{"Host", "127.0.0.1:4100"}, {"Origin", "http://localhost:4100"}}, std::nullopt},
      {{{"Host", "evil.example"}}, 421},
      {{{"Host", "evil.example:4100"}}, 421},
      {{{"Host", "127.0.0.1:4101"}}, 421},
      {{{"Host", "127.0.0.1"}}, 421},
      {{}, 421},
      {{{"Host", "127.0.0.1:4100"}, {"Origin", "http://evil.example"}}, 403},
      {{{"Host", "127.0.0.1:4100"}, {"Origin", "https://127.0.0.1:4100"}}, 403},
      {{{"Host", "127.0.0.1:4100"}, {"Origin", "null"}}, 403},
      {{{"Host", "127.0.0.1:4100"}, {"Origin", "http://127.0.0.1:4100.evil.example"}}, 403},
  };
  for (const Case& c : cases) {
    const auto refusal = refuse_foreign(with_headers(c.headers), 4100);
    EXPECT_EQ(refusal ? std::optional(refusal->status) : std::nullopt, c.refusal) << json::write(c.headers);
  }
}

TEST(Pkce, OnlyTheVerifierOfTheChallengeMatches) {
  const std::string verifier(43, 'a');
  const std::string challenge = base64::encode_url(crypto::sha256(verifier));
  EXPECT_TRUE(pkce_matches(verifier, challenge));
  EXPECT_FALSE(pkce_matches(std::string(43, 'b'), challenge));
  EXPECT_FALSE(pkce_matches(verifier, challenge.substr(1)));
  // The plain method is refused: the challenge may not be the verifier itself.
  EXPECT_FALSE(pkce_matches(verifier, verifier));
  const std::string short_verifier(42, 'a');
  EXPECT_FALSE(pkce_matches(short_verifier, base64::encode_url(crypto::sha256(short_verifier))));
}

TEST(Redirects, LoopbackHttpsAndAppSchemesAreAcceptedAndNothingThatRunsHere) {
  for (const std::string_view uri : {"http://127.0.0.1:3999/callback", "http://localhost/cb", "http://[::1]:80/x",
                                     "https://claude.ai/api/mcp/auth_callback", "cursor://anysphere.cursor/oauth"}) {
    EXPECT_TRUE(is_acceptable_redirect(uri)) << uri;
  }
  for (const std::string_view uri :
       {"http://evil.example/cb", "javascript:alert(1)", "data:text/html,x", "file:///etc/passwd",
        "http://127.0.0.1/cb#frag", "velnor://capture/x", "cb", ""}) {
    EXPECT_FALSE(is_acceptable_redirect(uri)) << uri;
  }
}

TEST(Catalogue, GroupsHoldTheirToolsAndAreOnWhileOneOfThemIs) {
  const std::pair<std::string_view, std::size_t> sizes[] = {
      {"screenshots", 2}, {"accessibility", 1}, {"client-preview", 2}, {"recording", 6}, {"terminal", 1}, {"cloud", 2}};
  for (const auto& [group, size] : sizes) EXPECT_EQ(tools_in_group(group).value().size(), size) << group;
  EXPECT_EQ(tools_in_group("Recording"), std::nullopt);
  EXPECT_EQ(tools_in_group("run_command"), std::nullopt);

  const auto groups = [](const Names& disabled) {
    const json::Value view = parse_json(tool_catalog_json(disabled, {"accessibility-tree"}).text);
    std::map<std::string, bool> enabled;
    for (const json::Value& group : *view["groups"].get_if<json::Array>()) {
      enabled[*group["key"].get_if<std::string>()] = *group["enabled"].get_if<bool>();
    }
    return enabled;
  };
  const auto client_tools = tools_in_group("client-preview").value();
  EXPECT_TRUE(groups({})["client-preview"]);
  EXPECT_FALSE(groups({client_tools.begin(), client_tools.end()})["client-preview"]);
  EXPECT_TRUE(groups({client_tools.front()})["client-preview"]);
  EXPECT_EQ(groups({}).size(), 6);

  // A tool that waits for an experiment keeps its switch, and names the experiment while that is off.
  const auto tree = [](const Names& disabled, const Names& experiments) {
    const json::Value group = parse_json(tool_catalog_json(disabled, experiments).text)["groups"][1];
    EXPECT_EQ(group["key"], json::Value("accessibility"));
    const json::Value& tool = group["tools"][0];
    return std::tuple(*group["enabled"].get_if<bool>(), *tool["enabled"].get_if<bool>(), tool["waitsFor"]);
  };
  EXPECT_EQ(tree({}, {}), std::tuple(true, true, json::Value("accessibility-tree")));
  EXPECT_EQ(tree({"read_accessibility_tree"}, {}), std::tuple(false, false, json::Value("accessibility-tree")));
  EXPECT_EQ(tree({}, {"accessibility-tree"}), std::tuple(true, true, json::Value(nullptr)));
  const ToolInfo* read_tree = find_tool("read_accessibility_tree");
  ASSERT_NE(read_tree, nullptr);
  EXPECT_FALSE(is_offered(*read_tree, {}, {})) << "agents are offered it only with the experiment";
  EXPECT_TRUE(is_offered(*read_tree, {}, {"accessibility-tree"}));
}

TEST(Seats, EachAppHasAFewPlacesAndAllOfThemAFewMoreUntilTheirHoldersGo) {
  Seats seats(2, 3);
  auto first = seats.take("a");
  auto second = seats.take("a");
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(seats.take("a")) << "the app holds its two";
  auto other = seats.take("b");
  ASSERT_TRUE(other);
  EXPECT_FALSE(seats.take("c")) << "all three are held";

  // A place is free once the last copy of it is gone.
  const auto copy = first;
  first.reset();
  EXPECT_FALSE(seats.take("c"));
  auto kept = std::make_unique<Seats>(1, 1);
  auto outliving = kept->take("a");
  kept.reset();
  second.reset();
  other.reset();
  EXPECT_TRUE(seats.take("c"));
  EXPECT_TRUE(seats.take("a")) << "the copy holds one of the app's places, not two";
  outliving.reset();
}

TEST(Seats, ATakerOverDisplacesTheOldestOfItsAppElseOfAllAndNeverTheSameHolderTwice) {
  Seats seats(2, 3);
  std::vector<std::string> gave_way;
  const auto take = [&](std::string app, std::string holder) {
    return seats.take_over(app, [&gave_way, holder] { gave_way.push_back(holder); });
  };
  auto a1 = take("a", "a1");
  auto b1 = take("b", "b1");
  auto a2 = take("a", "a2");
  EXPECT_TRUE(gave_way.empty());
  auto a3 = take("a", "a3");
  EXPECT_EQ(gave_way, std::vector<std::string>{"a1"}) << "the app held its two";
  auto c1 = take("c", "c1");
  EXPECT_EQ(gave_way, (std::vector<std::string>{"a1", "b1"})) << "all three were held";
  EXPECT_FALSE(seats.take("d")) << "one that asks to be refused still is";

  // One that gave way frees nothing when it goes.
  a1.reset();
  b1.reset();
  EXPECT_FALSE(seats.take("d"));
  c1.reset();
  auto d1 = take("d", "d1");
  EXPECT_EQ(gave_way.size(), 2u);

  seats.displace("a");
  EXPECT_EQ(gave_way, (std::vector<std::string>{"a1", "b1", "a2", "a3"}));
  EXPECT_TRUE(seats.take("e") && seats.take("f")) << "displaced, they hold no place";
}

TEST(Versions, TheClientsRevisionIsKeptWhenKnownElseTheNewest) {
  EXPECT_EQ(negotiate_version("2025-06-18"), "2025-06-18");
  EXPECT_EQ(negotiate_version("2024-11-05"), "2024-11-05");
  EXPECT_EQ(negotiate_version("1999-01-01"), protocol_versions().front());
}

TEST(CaptureLine, NamesEachFolderQuotedAndTheTime) {
  const WallTime at = std::chrono::sys_days{std::chrono::year{2026} / 12 / 29} + 2h;
  EXPECT_EQ(watch::capture_line({"/a b/one", "/c\"d"}, at),
            R"(CAPTURE captures=2 dir="/a b/one" dir="/c\"d" ts=2026-12-29T02:00:00Z)");
}

}  // namespace
}  // namespace velnor::mcp
