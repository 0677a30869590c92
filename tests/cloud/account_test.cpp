#include "cloud/account/account.hpp"

#include "cloud/endpoints.hpp"
#include "cloud/fixture.hpp"

namespace velnor::cloud {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

constexpr auto kCode = "POST /api/auth/device/code";
constexpr auto kToken = "POST /api/auth/device/token";
constexpr auto kCreateKey = "POST /api/auth/api-key/create";
constexpr auto kSession = "GET /api/auth/get-session";
constexpr auto kRevoke = "POST /api/auth/api-key/delete";

TEST(Endpoints, TheEnvironmentOverridesTheBuiltInOnes) {
  using Value = std::optional<std::string>;
  const struct {
    Value variable;
    Value api;
    std::string app;
    std::string segment;
  } cases[] = {
      {std::nullopt, "https://api.velnor.invalid", "https://app.velnor.invalid", "dev"},
      {"", std::nullopt, "https://app.velnor.invalid", "dev"},
      {"http://a//", "http://a", "http://a", "http://a//"},
      {" http://a/ ", "http://a", " http://a/ ", " http://a/ "},
  };
  for (const auto& [variable, api, app, segment] : cases) {
    const ScopedEnv set[] = {
        {"VELNOR_CLOUD_API", variable}, {"VELNOR_APP_ORIGIN", variable}, {"VELNOR_CLIENT_VERSION", variable}};
    EXPECT_EQ(api_origin(), api);
    EXPECT_EQ(client_origin(), app);
    EXPECT_EQ(client_version_segment("0.0.0"), segment);
  }
}

class SignIn : public CloudTest {
 protected:
  SignIn() {
    grant({});
    service_.answer(kToken, 200, R"({"access_token":"bearer"})");
    service_.answer(kCreateKey, 200, R"({"key":"secret-key","id":"k1"})");
    service_.answer(kSession, 200, R"({"user":{"email":"ann@example.org"}})");
    service_.answer(kRevoke, 200);
  }
  ~SignIn() override { runtime_.shutdown(); }

  void grant(json::Object answer) {
    answer.insert({{"device_code", "device"}, {"user_code", "ABCD-1234"}});
    service_.answer(kCode, 200, json::write(answer));
  }

  void refuse_token(std::string_view error) {
    service_.answer(kToken, 400, json::write(json::Object{{"error", error}}));
  }

  /// Waits for the `count`th outcome.
  std::string outcome(std::size_t count = 1) {
    EXPECT_TRUE(eventually([&] { return events("cloud-account:changed").size() >= count; }));
    return *events("cloud-account:changed").at(count - 1)["outcome"].get_if<std::string>();
  }

  Guarded<std::vector<std::string>> opened_;
  Account account_{hub_, runtime_, [this](const std::string& url) {
                     opened_.lock()->push_back(url);
                     return Result<>();
                   }};
};

TEST_F(SignIn, PollsAtTheServicesPaceAndStoresAKey) {
  grant({{"verification_uri", "https://a.invalid"},
         {"verification_uri_complete", "https://a.invalid/?c=1"},
         {"interval", 2}});
  EXPECT_EQ(json::write(must(run(account_.login_start()))),
            R"({"userCode":"ABCD-1234","verificationUri":"https://a.invalid/?c=1"})");
  EXPECT_TRUE(eventually([&] { return opened_.copy() == std::vector<std::string>{"https://a.invalid/?c=1"}; }));

  refuse_token("slow_down");
  pass(2s);
  pass(7s);
  wait_for_timer(12s);
  refuse_token("authorization_pending");
  pass(12s);
  wait_for_timer(12s);
  service_.stall(kToken);
  pass(12s);
  // Taken before the answer changes below, and so never answered.
  EXPECT_TRUE(eventually([&] { return service_.requests(kToken).size() == 4; }));
  pass(30s);  // A poll that gets no answer doesn't end the attempt.
  service_.answer(kToken, 200, R"({"access_token":"bearer"})");
  pass(12s);

  EXPECT_EQ(outcome(), "signed_in");
  EXPECT_EQ(json::write(account_.status()),
            fmt::format(R"({{"signedIn":true,"email":"ann@example.org","origin":"{0}","apiOrigin":"{0}"}})",
                        service_.origin()));
  EXPECT_EQ(hub_.relay().cloud_credentials_json(),
            fmt::format(R"({{"origin":"{}","apiKeyId":"k1","apiKey":"secret-key","email":"ann@example.org"}})",
                        service_.origin()));
  EXPECT_EQ(service_.requests(kCode).at(0).body, R"({"client_id":"velnor-app"})");
  EXPECT_EQ(
      service_.requests(kToken).at(0).body,
      R"({"client_id":"velnor-app","device_code":"device","grant_type":"urn:ietf:params:oauth:grant-type:device_code"})");
  EXPECT_EQ(service_.requests(kCreateKey).at(0).body, R"({"name":"Velnor app"})");
  EXPECT_EQ(service_.requests(kCreateKey).at(0).header("authorization"), "Bearer bearer");
}

TEST_F(SignIn, EveryAttemptEndsWithOneOutcome) {
  const struct {
    json::Object granted;
    Duration interval;
    const char* route;
    const char* answer;
    const char* outcome;
  } cases[] = {
      {{{"interval", 0}, {"expires_in", 0}}, 1s, kToken, R"({"access_token":"bearer"})", "expired"},
      {{{"interval", 1.5}, {"expires_in", UINT64_MAX}}, 5s, kToken, R"({"error":"access_denied"})", "denied"},
      {{{"interval", -1}}, 5s, kToken, "<html>", "error"},
      {{}, 5s, kCreateKey, R"({"key":"secret-key"})", "error"},
      {{}, 5s, kSession, "<html>", "signed_in"},
  };
  std::size_t attempts = 0;
  for (const auto& [granted, interval, route, answer, expected] : cases) {
    service_.answer(kToken, 200, R"({"access_token":"bearer"})");
    service_.answer(kCreateKey, 200, R"({"key":"secret-key","id":"k1"})");
    service_.answer(route, 200, answer);
    grant(granted);
    EXPECT_FALSE(account_.status().signed_in);
    EXPECT_EQ(must(run(account_.login_start())).verification_uri, service_.origin());
    pass(interval);
    EXPECT_EQ(outcome(++attempts), expected);
  }
  EXPECT_TRUE(account_.status().signed_in);
  EXPECT_EQ(account_.status().email, std::nullopt);
}

TEST_F(SignIn, IsRefusedWithoutBothCodes) {
  const std::pair<const char*, std::string> cases[] = {
      {"<html>", "bad response from " + service_.origin()},
      {R"({"device_code":1,"user_code":"a"})", service_.origin() + " returned no device code"},
      {R"({"device_code":"a"})", service_.origin() + " returned no user code"},
  };
  for (const auto& [answer, refusal] : cases) {
    service_.answer(kCode, 200, answer);
    EXPECT_THAT(error_of(run(account_.login_start())), StartsWith(refusal));
  }
  const ScopedEnv no_cloud("VELNOR_CLOUD_API", " ");
  EXPECT_EQ(error_of(run(account_.login_start())), "this build has no Velnor Cloud configured");
}

TEST_F(SignIn, AServiceWithAWrongCertificateIsNeverSpokenTo) {
  const StandIn impostor(Certificate::issue("IP:127.0.0.1"));
  const ScopedEnv origin("VELNOR_CLOUD_API", impostor.origin());
  EXPECT_EQ(error_of(run(account_.login_start())),
            "can't reach " + impostor.origin() + " (invalid certificate: self-signed certificate)");
  EXPECT_THAT(impostor.requests(), IsEmpty());
}

TEST_F(SignIn, OnlyAWebAddressIsOpened) {
  for (const char* address : {"file:///etc/passwd", "smb://host/share", "--help"}) {
    const CapturedLog log;
    grant({{"verification_uri", address}});
    EXPECT_EQ(must(run(account_.login_start())).user_code, "ABCD-1234");
    EXPECT_TRUE(eventually([&] { return log.text().contains("cloud login: couldn't open the browser"); })) << address;
  }
  EXPECT_THAT(opened_.copy(), IsEmpty());
}

TEST_F(SignIn, SigningOutEndsAnAttemptThatWaits) {
  must(run(account_.login_start()));
  must(run(account_.logout()));
  pass(5s);

  must(run(account_.login_start()));  // One that starts afterwards goes through.
  pass(5s);
  EXPECT_EQ(outcome(2), "signed_in");
  EXPECT_EQ(service_.requests(kToken).size(), 1);
}

TEST_F(SignIn, AKeyThatArrivesAfterSigningOutIsRevokedAndNotStored) {
  service_.stall(kSession);
  must(run(account_.login_start()));
  pass(5s);
  ASSERT_TRUE(eventually([&] { return !service_.requests(kSession).empty(); }));
  must(run(account_.logout()));
  pass(30s);

  ASSERT_TRUE(eventually([&] { return log_.text().contains("cloud login: the sign-in was cancelled"); }));
  EXPECT_EQ(service_.requests(kRevoke).at(0).header("x-api-key"), "secret-key");
  EXPECT_FALSE(account_.status().signed_in);
  EXPECT_EQ(events("cloud-account:changed").size(), 1);
}

TEST_F(SignIn, SigningOutRevokesAtTheKeysOwnOriginButDoesNotWaitForEver) {
  StandIn issuer;
  issuer.stall(kRevoke);
  sign_in("secret-key", issuer);
  auto signed_out = start(strand_, account_.logout());
  ASSERT_TRUE(eventually([&] { return !issuer.requests().empty(); }));
  pass(10s);

  EXPECT_FALSE(must(await(std::move(signed_out))).signed_in);
  EXPECT_EQ(outcome(), "signed_out");
  EXPECT_EQ(issuer.requests(kRevoke).at(0).body, R"({"keyId":"k1"})");
  EXPECT_THAT(log_.text(), HasSubstr("cloud logout: couldn't revoke the key server-side"));
}

}  // namespace
}  // namespace velnor::cloud
