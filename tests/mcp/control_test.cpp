#include "mcp/control.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <span>
#include <utility>

#include "base/base64.hpp"
#include "base/crypto.hpp"
#include "hub/agents/oauth.hpp"
#include "hub/permissions/editor.hpp"
#include "hub/permissions/prompts.hpp"
#include "hub/revocation.hpp"
#include "hub/settings/settings.hpp"
#include "hub/support/test_hub.hpp"
#include "mcp/connection.hpp"
#include "mcp/tools/clients.hpp"
#include "mcp/tools/cloud.hpp"
#include "mcp/tools/terminal.hpp"
#include "net/client.hpp"
#include "net/url.hpp"

namespace velnor::mcp {
namespace {

using namespace testing;

constexpr std::string_view kRedirect = "http://127.0.0.1:1/callback";

std::string form(std::initializer_list<std::pair<std::string_view, std::string_view>> fields) {
  std::string body;
  for (const auto& [key, value] : fields) {
    if (!body.empty()) body += '&';
    body += fmt::format("{}={}", key, net::encode_segment(value));
  }
  return body;
}

std::string query_field(std::string_view location, std::string_view name) {
  net::Request fields;
  fields.query = location.substr(location.find('?') + 1);
  const auto values = fields.query_values(name);
  return values.empty() ? "" : values.front();
}

class ControlTest : public ::testing::Test {
 protected:
  ControlTest() : registry_(hub_) {
    Toolbox tools;
    add_terminal_tools(tools, registry_);
    add_client_tools(tools, hub_);
    add_cloud_tools(tools, hub_, library_);
    server_ = must(ControlServer::start(runtime_, hub_, watchers_, polls_, std::move(tools), connection_file(), 0));
  }

  fs::path connection_file() const { return folder_.path() / "mcp" / "connection.json"; }

  net::Response send(std::string method, std::string path, std::string body = "", net::Headers headers = {},
                     std::string_view type = "application/json") {
    if (!body.empty()) headers.emplace_back("Content-Type", type);
    return must(net::fetch_blocking(
        {.method = std::move(method), .url = server_->url() + path, .headers = std::move(headers), .body = body}));
  }

  net::Response try_register(std::string_view name) {
    return send("POST", "/register", fmt::format(R"({{"client_name":"{}","redirect_uris":["{}"]}})", name, kRedirect));
  }

  std::string register_app(std::string_view name = "Test agent") {
    const auto answer = try_register(name);
    EXPECT_EQ(answer.status, 201) << answer.body;
    const json::Value registered = parse_json(answer.body);
    const std::string* id = registered["client_id"].get_if<std::string>();
    return id ? *id : "";
  }

  /// The one-time token of the consent page that the app's browser is shown.
  std::string consent_token(const std::string& client_id, const std::string& verifier = crypto::random_token()) {
    const std::string challenge = base64::encode_url(crypto::sha256(verifier));
    const auto page = send("GET", "/authorize?" + form({{"response_type", "code"},
                                                        {"client_id", client_id},
                                                        {"redirect_uri", kRedirect},
                                                        {"code_challenge", challenge},
                                                        {"code_challenge_method", "S256"},
                                                        {"state", "s1"}}));
    EXPECT_EQ(page.status, 200) << page.body;
    const std::string mark = "name=\"consent\" value=\"";
    const std::size_t at = page.body.find(mark) + mark.size();
    return page.body.substr(at, page.body.find('"', at) - at);
  }

  /// That page's post, which waits for the operator.
  std::future<net::Response> post_consent(std::string token) {
    return std::async(std::launch::async, [this, token = std::move(token)] {
      return send("POST", "/authorize", form({{"consent", token}}), {}, "application/x-www-form-urlencoded");
    });
  }

  /// The prompts of Settings that ask about this resource.
  std::vector<hub::PendingPermission> prompts_about(hub::Resource resource) const {
    auto prompts = hub_.prompts().open_prompts();
    std::erase_if(prompts, [&](const auto& prompt) { return prompt.resource != resource; });
    return prompts;
  }

  /// Goes through the consent page as a browser would, with the operator answering in Settings. Gives where the
  /// browser is sent back to.
  std::string consent(const std::string& client_id, const std::string& verifier, bool allow) {
    auto submitted = post_consent(consent_token(client_id, verifier));
    std::vector<hub::PendingPermission> prompts;
    EXPECT_TRUE(eventually([&] { return !(prompts = hub_.prompts().open_prompts()).empty(); }));
    if (prompts.empty()) return "";
    EXPECT_EQ(prompts.front().principal_name, "Test agent");
    hub_.permission_editor().respond_permission(prompts.front().request_id, allow);
    const net::Response back = submitted.get();
    EXPECT_EQ(back.status, 302);
    return std::string(net::find_header(back.headers, "Location").value_or(""));
  }

  net::Response exchange(const std::string& client_id, const std::string& code, const std::string& verifier) {
    return send("POST", "/token",
                form({{"grant_type", "authorization_code"},
                      {"code", code},
                      {"client_id", client_id},
                      {"redirect_uri", kRedirect},
                      {"code_challenge_method", "S256"},
                      {"code_verifier", verifier}}),
                {}, "application/x-www-form-urlencoded");
  }

  /// A signed-in app's access token.
  std::pair<std::string, std::string> sign_in() {
    const std::string client_id = register_app();
    const std::string verifier = crypto::random_token();
    const std::string location = consent(client_id, verifier, true);
    const auto tokens = exchange(client_id, query_field(location, "code"), verifier);
    EXPECT_EQ(tokens.status, 200) << tokens.body;
    return {client_id, *parse_json(tokens.body)["access_token"].get_if<std::string>()};
  }

  net::Response rpc(const std::string& token, std::string body, std::optional<std::string> session = {}) {
    net::Headers headers{{"Authorization", "Bearer " + token}, {"Accept", "application/json, text/event-stream"}};
    if (session) headers.emplace_back("Mcp-Session-Id", *session);
    return send("POST", "/mcp", std::move(body), std::move(headers));
  }

  std::string initialize(const std::string& token) {
    const auto answer = rpc(
        token,
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})");
    EXPECT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(parse_json(answer.body)["result"]["protocolVersion"], json::Value("2025-06-18"));
    return std::string(net::find_header(answer.headers, "Mcp-Session-Id").value_or(""));
  }

  std::vector<std::string> tool_names(const std::string& token, const std::string& session) {
    const auto answer = rpc(token, R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})", session);
    std::vector<std::string> names;
    for (const json::Value& tool : *parse_json(answer.body)["result"]["tools"].get_if<json::Array>()) {
      names.push_back(*tool["name"].get_if<std::string>());
    }
    return names;
  }

  /// Every thread of the blocking pool can be busy at once.
  void pool_runs_all_at_once(std::string_view otherwise) {
    constexpr int kThreads = static_cast<int>(Runtime::kMostBlockingThreads);
    struct Busy {
      std::atomic<int> running = 0;
      std::atomic<int> together = 0;
      std::atomic<int> finished = 0;
    };
    const auto busy = std::make_shared<Busy>();
    for (int i = 0; i < kThreads; ++i) {
      runtime_.post_blocking([busy] {
        ++busy->running;
        if (eventually([&] { return busy->running == kThreads; })) ++busy->together;
        ++busy->finished;
      });
    }
    EXPECT_TRUE(eventually([&] { return busy->finished == kThreads; }));
    EXPECT_EQ(busy->together.load(), kThreads) << otherwise;
  }

  CapturedLog log_;
  SystemClock clock_;
  TestHub hub_{clock_};
  fsutil::TempDir folder_ = temp_dir();
  Runtime runtime_;
  watch::WatchHub watchers_{clock_};
  poll::PollHub polls_{clock_};
  terminal::Registry registry_;
  captures::CaptureStore library_ = must(captures::CaptureStore::open(folder_.path(), "1"));
  std::unique_ptr<ControlServer> server_;
};

TEST_F(ControlTest, WritesTheConnectionFileAndNamesTheServerInTheLog) {
  EXPECT_EQ(read_connection_url(connection_file()), server_->url());
  EXPECT_TRUE(server_->url().starts_with("http://127.0.0.1:"));
  EXPECT_NE(log_.text().find(fmt::format("Velnor MCP server on {}/mcp (loopback only, OAuth)", server_->url())),
            std::string::npos);
}

TEST_F(ControlTest, ATakenPortFallsBackToAnEphemeralOneInTheFile) {
  const std::uint16_t taken = net::Url::parse(server_->url()).value().port.value();
  const auto other_file = folder_.path() / "other" / "mcp" / "connection.json";
  const auto second = must(ControlServer::start(runtime_, hub_, watchers_, polls_, {}, other_file, taken));
  EXPECT_NE(second->url(), server_->url());
  EXPECT_EQ(read_connection_url(other_file), second->url());
  EXPECT_NE(log_.text().find(fmt::format("MCP port {} unavailable (", taken)), std::string::npos);
}

TEST_F(ControlTest, ForeignHostsAndOriginsAreRefusedBeforeTheBodyIsRead) {
  const std::string port = server_->url().substr(server_->url().rfind(':') + 1);
  const std::string malformed = "{not json";
  EXPECT_EQ(send("POST", "/mcp", malformed, {{"Host", "evil.example"}}).status, 421);
  EXPECT_EQ(send("POST", "/mcp", malformed, {{"Origin", "http://evil.example"}}).status, 403);
  EXPECT_EQ(send("POST", "/register", malformed, {{"Host", "evil.example:" + port}}).status, 421);
  EXPECT_EQ(send("GET", "/watch", "", {{"Origin", "http://evil.example"}}).status, 403);
  // Without a bearer it is the 401 that comes, naming where to sign in.
  const auto unsigned_in = send("POST", "/mcp", malformed);
  EXPECT_EQ(unsigned_in.status, 401);
  EXPECT_EQ(net::find_header(unsigned_in.headers, "WWW-Authenticate"),
            fmt::format("Bearer resource_metadata=\"{}/.well-known/oauth-protected-resource\"", server_->url()));
}

TEST_F(ControlTest, MetadataNamesTheEndpointsAndOnlyS256) {
  const json::Value server = parse_json(send("GET", "/.well-known/oauth-authorization-server").body);
  EXPECT_EQ(server["token_endpoint"], json::Value(server_->url() + "/token"));
  EXPECT_EQ(server["code_challenge_methods_supported"], json::Value(json::Array{"S256"}));
  const json::Value resource = parse_json(send("GET", "/.well-known/oauth-protected-resource/mcp").body);
  EXPECT_EQ(resource["resource"], json::Value(server_->url() + "/mcp"));
  EXPECT_EQ(resource["authorization_servers"], json::Value(json::Array{server_->url()}));
}

TEST_F(ControlTest, RegistrationRefusesRedirectsThatLeaveTheComputerOrRunCode) {
  for (const std::string_view uri : {"http://evil.example/cb", "javascript:alert(1)"}) {
    const auto answer = send("POST", "/register", fmt::format(R"({{"client_name":"x","redirect_uris":["{}"]}})", uri));
    EXPECT_EQ(answer.status, 400) << uri;
    EXPECT_EQ(parse_json(answer.body)["error"], json::Value("invalid_redirect_uri"));
  }
}

TEST_F(ControlTest, ACodeIsGoodOnceAndOnlyWithItsVerifierAndRedirect) {
  const std::string client_id = register_app();
  const std::string verifier = crypto::random_token();

  // The page won't send the browser to an address that the app didn't register.
  const std::string challenge = base64::encode_url(crypto::sha256(verifier));
  const auto elsewhere = send("GET", "/authorize?" + form({{"response_type", "code"},
                                                           {"client_id", client_id},
                                                           {"redirect_uri", "http://127.0.0.1:2/other"},
                                                           {"code_challenge", challenge},
                                                           {"code_challenge_method", "S256"}}));
  EXPECT_EQ(elsewhere.status, 400);
  const auto plain = send("GET", "/authorize?" + form({{"response_type", "code"},
                                                       {"client_id", client_id},
                                                       {"redirect_uri", kRedirect},
                                                       {"code_challenge", verifier},
                                                       {"code_challenge_method", "plain"}}));
  EXPECT_EQ(query_field(net::find_header(plain.headers, "Location").value_or(""), "error"), "invalid_request");

  const std::string location = consent(client_id, verifier, true);
  EXPECT_EQ(query_field(location, "state"), "s1");
  const std::string code = query_field(location, "code");
  const auto wrong = exchange(client_id, code, crypto::random_token());
  EXPECT_EQ(wrong.status, 400);
  EXPECT_EQ(parse_json(wrong.body)["error"], json::Value("invalid_grant"));
  // The failed try used the code up.
  EXPECT_EQ(exchange(client_id, code, verifier).status, 400);

  const std::string second = query_field(consent(client_id, verifier, true), "code");
  const auto tokens = exchange(client_id, second, verifier);
  ASSERT_EQ(tokens.status, 200) << tokens.body;
  EXPECT_EQ(exchange(client_id, second, verifier).status, 400);

  const json::Value issued = parse_json(tokens.body);
  const auto refreshed = send("POST", "/token",
                              form({{"grant_type", "refresh_token"},
                                    {"client_id", client_id},
                                    {"refresh_token", *issued["refresh_token"].get_if<std::string>()}}),
                              {}, "application/x-www-form-urlencoded");
  EXPECT_EQ(refreshed.status, 200) << refreshed.body;
  // Tokens are secrets: none of them reaches the log.
  EXPECT_EQ(log_.text().find(*issued["access_token"].get_if<std::string>()), std::string::npos);
  EXPECT_EQ(log_.text().find(*issued["refresh_token"].get_if<std::string>()), std::string::npos);
  EXPECT_EQ(log_.text().find(code), std::string::npos);
}

TEST_F(ControlTest, AnOperatorsNoSendsTheBrowserBackWithAccessDenied) {
  const std::string client_id = register_app();
  const std::string location = consent(client_id, crypto::random_token(), false);
  EXPECT_EQ(query_field(location, "error"), "access_denied");
  EXPECT_EQ(hub_.oauth().authorized_client(client_id), std::nullopt);
}

TEST_F(ControlTest, QuittingAnswersAConsentThatWaitsForTheOperator) {
  const std::string client_id = register_app();
  const std::string challenge = base64::encode_url(crypto::sha256(crypto::random_token()));
  const auto page = send("GET", "/authorize?" + form({{"response_type", "code"},
                                                      {"client_id", client_id},
                                                      {"redirect_uri", kRedirect},
                                                      {"code_challenge", challenge},
                                                      {"code_challenge_method", "S256"}}));
  const std::string mark = "name=\"consent\" value=\"";
  const std::size_t at = page.body.find(mark) + mark.size();
  const std::string token = page.body.substr(at, page.body.find('"', at) - at);
  const std::string url = server_->url();
  auto submitted = std::async(std::launch::async, [url, token] {
    return net::fetch_blocking({.method = "POST",
                                .url = url + "/authorize",
                                .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
                                .body = form({{"consent", token}})});
  });
  ASSERT_TRUE(eventually([&] { return !hub_.prompts().open_prompts().empty(); }));
  server_.reset();
  ASSERT_TRUE(eventually([&] { return submitted.wait_for(0s) == std::future_status::ready; }));
  const auto answer = submitted.get();
  if (answer)
    EXPECT_NE(net::find_header(answer->headers, "Location").value_or("").find("error=access_denied"),
              std::string::npos);
  EXPECT_EQ(hub_.oauth().authorized_client(client_id), std::nullopt);
}

TEST_F(ControlTest, WaitsForTheOperatorHoldNoThreadAndEachAppHasOnlyAFewPlaces) {
  const auto [agent_id, token] = sign_in();
  const std::string session = initialize(token);
  must(hub_.settings().set_mcp_tool_enabled("run_command", true));
  turn_every_switch_on(hub_);
  // Running a command is asked for by default.
  const std::string command = fmt::format(
      R"({{"jsonrpc":"2.0","id":3,"method":"tools/call","params":{{"name":"run_command","arguments":{{"command":"pwd","cwd":{}}}}}}})",
      json::write(folder_.path().string()));
  std::vector<std::future<net::Response>> calls;
  for (int i = 0; i < McpServer::kMostWaitingPerApp; ++i) {
    calls.push_back(std::async(std::launch::async, [&] { return rpc(token, command, session); }));
  }
  std::vector<std::string> apps;
  std::vector<std::future<net::Response>> consents;
  while (std::cmp_less(consents.size(), Authorization::kMostWaiting)) {
    apps.push_back(register_app(fmt::format("Waiting agent {}", apps.size())));
    for (int i = 0; i < Authorization::kMostWaitingPerApp; ++i)
      consents.push_back(post_consent(consent_token(apps.back())));
  }
  ASSERT_TRUE(eventually([&] {
    return prompts_about(hub::Resource::connect).size() == consents.size() &&
           !prompts_about(hub::Resource::terminal).empty();
  }));

  pool_runs_all_at_once("threads held by the waits for the operator");

  // A consent beyond the app's places takes the place of its oldest, and one beyond all places the oldest of all.
  const auto gave_way = [](net::Response back) {
    return back.status == 302 &&
           query_field(net::find_header(back.headers, "Location").value_or(""), "error") == "temporarily_unavailable";
  };
  auto newer = post_consent(consent_token(apps.front()));
  EXPECT_TRUE(gave_way(consents[0].get()));
  auto newcomer = post_consent(consent_token(register_app("One more agent")));
  EXPECT_TRUE(gave_way(consents[1].get()));
  ASSERT_TRUE(eventually([&] {
    const auto prompts = prompts_about(hub::Resource::connect);
    return prompts.size() == consents.size() && prompts.back().principal_name == "One more agent";
  }));

  for (const auto& prompt : prompts_about(hub::Resource::connect)) {
    hub_.permission_editor().respond_permission(prompt.request_id, prompt.principal_name == "One more agent");
  }
  for (const auto& prompt : prompts_about(hub::Resource::terminal)) {
    hub_.permission_editor().respond_permission(prompt.request_id, true);
  }
  for (auto* consented : {&consents.back(), &newer}) {
    const auto back = consented->get();
    EXPECT_EQ(back.status, 302);
    EXPECT_EQ(query_field(net::find_header(back.headers, "Location").value_or(""), "error"), "access_denied");
  }
  const auto allowed = newcomer.get();
  EXPECT_EQ(allowed.status, 302);
  EXPECT_FALSE(query_field(net::find_header(allowed.headers, "Location").value_or(""), "code").empty());
  for (auto& call : calls) {
    const auto answer = call.get();
    EXPECT_EQ(parse_json(answer.body)["result"]["structuredContent"]["stdout"],
              json::Value(folder_.path().string() + "\n"))
        << answer.body;
  }
}

TEST_F(ControlTest, BeyondItsPlacesTheOldestRegistrationGivesWayAndItsAppIsForgotten) {
  std::vector<std::string> mine;
  for (int i = 0; i < Authorization::kMostRegisteringPerApp; ++i) mine.push_back(register_app());
  // One that is signed in waits no more, and keeps its app whatever comes after it.
  const std::string verifier = crypto::random_token();
  consent(mine[0], verifier, true);
  const std::string newest = register_app("  Test agent ");
  EXPECT_TRUE(hub_.oauth().oauth_client(mine[1]));
  const std::string newer = register_app("Test agent");
  EXPECT_FALSE(hub_.oauth().oauth_client(mine[1])) << "the name as stored counts";

  // Apps of other names have places of their own, up to a bound for all.
  std::vector<std::string> others;
  for (int i = 0; i <= Authorization::kMostRegistering - Authorization::kMostRegisteringPerApp; ++i) {
    others.push_back(register_app(fmt::format("Agent {}", i)));
  }
  EXPECT_FALSE(hub_.oauth().oauth_client(mine[2])) << "one beyond all the places takes the oldest";
  for (const std::string& id : {mine[3], newest, newer}) EXPECT_TRUE(hub_.oauth().oauth_client(id));
  for (const std::string& id : others) EXPECT_TRUE(hub_.oauth().oauth_client(id));
  EXPECT_EQ(hub_.oauth().authorized_client(mine[0])->client_id, mine[0]);
}

TEST_F(ControlTest, AFloodOfSignInsFromOneProgramLeavesANewcomerAbleToSignIn) {
  constexpr int kFlood = 100;
  std::vector<std::string> flood;
  std::vector<std::future<net::Response>> waiting;
  for (int i = 0; i < kFlood; ++i) {
    flood.push_back(register_app(fmt::format("Flood {}", i)));
    waiting.push_back(post_consent(consent_token(flood.back())));
  }
  // The newest wait, and the rest have been sent back.
  ASSERT_TRUE(eventually([&] { return prompts_about(hub::Resource::connect).size() == Authorization::kMostWaiting; }));
  for (int i = 0; i < kFlood - Authorization::kMostWaiting; ++i) {
    EXPECT_EQ(waiting[i].get().status, 302);
    EXPECT_EQ(hub_.oauth().oauth_client(flood[i]).has_value(), i >= kFlood - Authorization::kMostRegistering);
  }

  const std::string client_id = register_app("Newcomer");
  const std::string verifier = crypto::random_token();
  auto signing_in = post_consent(consent_token(client_id, verifier));
  std::optional<hub::PendingPermission> asked;
  ASSERT_TRUE(eventually([&] {
    for (const auto& prompt : prompts_about(hub::Resource::connect)) {
      if (prompt.principal_name == "Newcomer") asked = prompt;
    }
    return asked.has_value();
  }));
  EXPECT_EQ(prompts_about(hub::Resource::connect).size(), Authorization::kMostWaiting);
  hub_.permission_editor().respond_permission(asked->request_id, true);
  const auto back = signing_in.get();
  const auto tokens =
      exchange(client_id, query_field(net::find_header(back.headers, "Location").value_or(""), "code"), verifier);
  ASSERT_EQ(tokens.status, 200) << tokens.body;
  EXPECT_FALSE(initialize(*parse_json(tokens.body)["access_token"].get_if<std::string>()).empty());

  for (const auto& prompt : prompts_about(hub::Resource::connect)) {
    hub_.permission_editor().respond_permission(prompt.request_id, false);
  }
  for (int i = kFlood - Authorization::kMostWaiting; i < kFlood; ++i) EXPECT_EQ(waiting[i].get().status, 302);
}

TEST_F(ControlTest, AgentsListAndCallToolsInASessionThatTheyCanEnd) {
  const auto [client_id, token] = sign_in();
  const std::string session = initialize(token);
  ASSERT_TRUE(session.starts_with("mcp_"));

  EXPECT_EQ(tool_names(token, session), (std::vector<std::string>{"list_client_options", "open_client_preview",
                                                                  "list_cloud_files", "share_capture"}));
  must(hub_.settings().set_mcp_tool_enabled("run_command", true));
  EXPECT_EQ(tool_names(token, session), (std::vector<std::string>{"list_client_options", "open_client_preview",
                                                                  "run_command", "list_cloud_files", "share_capture"}));

  turn_every_switch_on(hub_);
  must(hub_.permission_editor().set_permission_setting({hub::PrincipalKind::agent, client_id}, hub::Resource::terminal,
                                                       hub::PermissionSetting::allow));
  const fs::path here = folder_.path();
  const auto called = rpc(
      token,
      fmt::format(
          R"({{"jsonrpc":"2.0","id":3,"method":"tools/call","params":{{"name":"run_command","arguments":{{"command":"pwd","cwd":{}}}}}}})",
          json::write(here.string())),
      session);
  const json::Value result = parse_json(called.body)["result"];
  EXPECT_EQ(result["isError"], json::Value(false)) << called.body;
  EXPECT_EQ(result["structuredContent"]["stdout"], json::Value(here.string() + "\n"));
  EXPECT_EQ(hub_.oauth().oauth_client(client_id)->tool_calls, 1);
  EXPECT_NE(log_.text().find("tool=run_command outcome=ok"), std::string::npos);

  // Where the last command ended is where the next begins.
  const auto again = rpc(
      token,
      R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"run_command","arguments":{"command":"pwd"}}})",
      session);
  EXPECT_EQ(parse_json(again.body)["result"]["structuredContent"]["stdout"], json::Value(here.string() + "\n"));

  const auto unknown =
      rpc(token, R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"format_disk"}})", session);
  EXPECT_EQ(parse_json(unknown.body)["error"]["code"], json::Value(-32602));

  EXPECT_EQ(send("DELETE", "/mcp", "", {{"Authorization", "Bearer " + token}, {"Mcp-Session-Id", session}}).status,
            204);
  EXPECT_EQ(rpc(token, R"({"jsonrpc":"2.0","id":6,"method":"ping"})", session).status, 404);
  EXPECT_EQ(rpc(token, R"({"jsonrpc":"2.0","id":7,"method":"ping"})").status, 400);

  hub_.revocation().revoke_oauth_client(client_id);
  EXPECT_EQ(rpc(token, R"({"jsonrpc":"2.0","id":8,"method":"ping"})").status, 401);
}

TEST_F(ControlTest, ACommandWithoutAFolderToRunInFailsAsAToolResult) {
  const auto [client_id, token] = sign_in();
  const std::string session = initialize(token);
  must(hub_.settings().set_mcp_tool_enabled("run_command", true));
  turn_every_switch_on(hub_);
  must(hub_.permission_editor().set_permission_setting({hub::PrincipalKind::agent, client_id}, hub::Resource::terminal,
                                                       hub::PermissionSetting::allow));
  const auto called = rpc(
      token,
      R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"run_command","arguments":{"command":"pwd"}}})",
      session);
  const json::Value result = parse_json(called.body)["result"];
  EXPECT_EQ(result["isError"], json::Value(true));
  EXPECT_EQ(result["content"][0]["text"], json::Value("no working directory: pass \"cwd\""));
}

TEST_F(ControlTest, AClientPreviewThatTheHostCantOfferIsAToolError) {
  const std::string token = sign_in().second;
  const std::string session = initialize(token);
  const auto options = parse_json(
      rpc(token, R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"list_client_options"}})", session)
          .body);
  EXPECT_EQ(options["result"]["isError"], json::Value(false));
  EXPECT_TRUE(options["result"]["structuredContent"].get_if<json::Object>());

  const auto opened = parse_json(
      rpc(token,
          R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"open_client_preview","arguments":{"source_id":"display:nowhere"}}})",
          session)
          .body);
  EXPECT_EQ(opened["result"]["isError"], json::Value(true));
  EXPECT_FALSE(opened["result"]["content"][0]["text"].get_if<std::string>()->empty());
}

TEST_F(ControlTest, CloudToolsSayWhatIsMissingAndTakeNoPathFromAnAgent) {
  const std::string token = sign_in().second;
  const std::string session = initialize(token);
  const auto call = [&](std::string_view name, std::string_view arguments) {
    return parse_json(
        rpc(token,
            fmt::format(R"({{"jsonrpc":"2.0","id":9,"method":"tools/call","params":{{"name":"{}","arguments":{}}}}})",
                        name, arguments),
            session)
            .body)["result"];
  };
  const json::Value listed = call("list_cloud_files", "{}");
  EXPECT_EQ(listed["isError"], json::Value(true));
  EXPECT_NE(listed["content"][0]["text"].get_if<std::string>()->find("Not signed in"), std::string::npos);
  for (const std::string_view id : {R"("../../etc")", R"("capture-none")"}) {
    const json::Value shared = call("share_capture", fmt::format(R"({{"capture_id":{}}})", id));
    EXPECT_EQ(shared["isError"], json::Value(true)) << id;
    EXPECT_EQ(shared["content"][0]["text"].get_if<std::string>()->find("Not signed in"), std::string::npos) << id;
  }
}

TEST_F(ControlTest, WatchersAreListedFedAndEndedAndPollsQueueLines) {
  const std::string token = sign_in().second;
  EXPECT_EQ(send("GET", "/watch").status, 401);

  auto streamed = std::async(std::launch::async, [&] {
    return send("GET", "/watch?name=Watcher", "", {{"Authorization", "Bearer " + token}});
  });
  ASSERT_TRUE(eventually([&] { return watchers_.has_watchers(); }));
  const auto listed = watchers_.list();
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(listed.front().name, "Watcher");
  EXPECT_EQ(watchers_.watcher_name(), "Watcher");
  EXPECT_EQ(watchers_.emit("CAPTURE captures=0 ts=now"), 1);
  ASSERT_TRUE(eventually([&] { return watchers_.emit("") == 1 && watchers_.terminate(listed.front().id); }));
  const net::Response ended = streamed.get();
  EXPECT_EQ(ended.body.find(fmt::format("WATCHING id={}\n", listed.front().id)), 0) << ended.body;
  EXPECT_NE(ended.body.find("CAPTURE captures=0 ts=now\n"), std::string::npos);
  EXPECT_FALSE(watchers_.has_watchers());

  const net::Headers bearer{{"Authorization", "Bearer " + token}};
  const auto opened = parse_json(send("GET", "/poll?name=Poller", "", bearer).body);
  const std::string poll_id = *opened["session"].get_if<std::string>();
  EXPECT_EQ(polls_.session_name(), "Poller");
  EXPECT_EQ(polls_.enqueue("CAPTURE captures=1"), 1);
  const auto taken = parse_json(send("GET", "/poll?wait=0&session=" + poll_id, "", bearer).body);
  EXPECT_EQ(taken["lines"], json::Value(json::Array{"CAPTURE captures=1"}));
  EXPECT_EQ(send("DELETE", "/poll?session=" + poll_id, "", bearer).status, 204);
  EXPECT_EQ(send("GET", "/poll?wait=0&session=" + poll_id, "", bearer).status, 404);
}

TEST_F(ControlTest, LongPollsWaitForLinesHoldingNoThread) {
  const net::Headers bearer{{"Authorization", "Bearer " + sign_in().second}};
  constexpr int kPolls = 100;
  std::vector<std::string> sessions;
  for (int i = 0; i < kPolls; ++i) {
    const auto opened = parse_json(send("GET", fmt::format("/poll?name=Poller{}", i), "", bearer).body);
    sessions.push_back(*opened["session"].get_if<std::string>());
  }
  std::vector<std::future<net::Response>> polls;
  for (const std::string& session : sessions) {
    polls.push_back(std::async(std::launch::async, [&, session] {
      return send("GET", fmt::format("/poll?wait=30&session={}", session), "", bearer);
    }));
  }
  pool_runs_all_at_once("threads held by the polls");
  EXPECT_EQ(
      std::ranges::count_if(polls, [](const auto& poll) { return poll.wait_for(0s) == std::future_status::ready; }), 0)
      << "the polls answered before a line came";

  // Each poll answers once a line comes for it, long before its 30 s are over.
  EXPECT_EQ(polls_.enqueue("CAPTURE captures=2"), kPolls);
  for (auto& poll : polls) {
    const auto answer = poll.get();
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(parse_json(answer.body)["lines"], json::Value(json::Array{"CAPTURE captures=2"}));
  }
  // One that was stopped answers that it is gone, one that the operator stopped says so, and quitting answers one
  // that waits.
  const auto waiting = [&](const std::string& session) {
    return std::async(std::launch::async, [&, session] {
      return send("GET", fmt::format("/poll?wait=30&session={}", session), "", bearer);
    });
  };
  auto stopped = waiting(sessions[0]);
  auto stopped_by_operator = waiting(sessions[2]);
  auto quitting = waiting(sessions[1]);
  EXPECT_EQ(send("DELETE", "/poll?session=" + sessions[0], "", bearer).status, 204);
  EXPECT_EQ(stopped.get().status, 404);
  ASSERT_EQ(polls_.list()[1].name, "Poller2");
  EXPECT_TRUE(polls_.stop_number(polls_.list()[1].number));
  const auto told = stopped_by_operator.get();
  EXPECT_EQ(told.status, 410);
  EXPECT_EQ(told.body, "Velnor's operator stopped this poll session");
  polls_.close();
  const auto closed = quitting.get();
  EXPECT_EQ(closed.status, 200);
  EXPECT_EQ(parse_json(closed.body)["lines"], json::Value(json::Array{}));
}

}  // namespace
}  // namespace velnor::mcp
