#include "hub/devices/pairing.hpp"
#include "hub/identity.hpp"
#include "hub/network/network.hpp"
#include "net/support/raw_connection.hpp"
#include "server/support/session_fixture.hpp"

namespace velnor::server {
namespace {

using namespace testing;
using ::testing::ElementsAre;

class Endpoints : public SessionFixture {
 protected:
  net::Response get(std::string_view target) { return raw_request(server_->port(), fmt::format("GET {}", target)); }

  net::Response post(std::string_view path, const json::Object& body) {
    return raw_request(server_->port(), fmt::format("POST {}", path), {{"Content-Type", "application/json"}},
                       json::write(body));
  }

  /// The status and the error's code.
  std::string refusal_of(const std::string& code) {
    const net::Response response = post("/api/pair", {{"code", code}});
    return fmt::format("{} {}", response.status, json::write(parse_json(response.body)["error"]));
  }
};

TEST_F(Endpoints, HealthNamesTheHostAndOtherPathsAreTheWebClients) {
  EXPECT_EQ(get("/api/health").body, fmt::format(R"({{"hostId":"{}","hostName":"Test Host","protocolVersion":1,)"
                                                 R"("status":"ok"}})",
                                                 hub_.identity().host_id()));
  EXPECT_EQ(get("/").body, "the client");
  EXPECT_EQ(get("/pair").status, 404);
  EXPECT_EQ(get("/api/pair").status, 405);
  EXPECT_EQ(post("/api/pair", {{"name", "Tablet"}}).status, 422);
  EXPECT_ANY_THROW(TestClient(server_->port(), "resume=a&resume=b"));
}

TEST_F(Endpoints, PairingGrantsACredentialOnceAndNamesEachRefusal) {
  const std::string dismissed = hub_.pairing().issue_code().code;
  EXPECT_EQ(post("/api/pair/dismiss", {{"code", dismissed}}).status, 204);
  EXPECT_EQ(post("/api/pair/dismiss", {{"code", "UNKNOWN"}}).status, 204);
  EXPECT_EQ(refusal_of(dismissed), R"(400 "used-code")");

  const std::string lapsed = hub_.pairing().issue_code().code;
  clock_.advance(181s);
  EXPECT_EQ(refusal_of(lapsed), R"(400 "invalid-code")");

  const std::string code = hub_.pairing().issue_code().code;
  const auto grant = must(json::read<protocol::PairGrant>(post("/api/pair", {{"code", code}, {"name", "Pad"}}).body));
  EXPECT_EQ(grant.host_public_key, hub_.identity().public_key_text());
  TestClient client = server_->connect();
  client.send_auth({grant.client_id, grant.token, protocol::kProtocolVersion});
  EXPECT_EQ(client.next()["status"], "pending");

  EXPECT_EQ(refusal_of(code), R"(400 "used-code")");
  for (int attempt = 4; attempt <= 10; ++attempt) EXPECT_EQ(refusal_of("WRONG"), R"(400 "invalid-code")");
  EXPECT_EQ(refusal_of(hub_.pairing().issue_code().code), R"(429 "rate-limited")");
}

TEST_F(Endpoints, DisablingAnInterfaceEndsItsSessionsAndDropsNewConnections) {
  TestClient admitted = server_->admit();
  TestClient stranger = server_->connect();

  must(hub_.network().set_interface_enabled("lo", false));
  EXPECT_THAT(types_of(admitted.until_closed()), ElementsAre("network-disallowed"));
  EXPECT_THAT(types_of(stranger.until_closed()), ElementsAre("network-disallowed"));
  EXPECT_EQ(get("/api/health").status, 0);

  must(hub_.network().set_interface_enabled("lo", true));
  EXPECT_EQ(get("/api/health").status, 200);
}

}  // namespace
}  // namespace velnor::server
