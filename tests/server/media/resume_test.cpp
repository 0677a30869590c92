#include "hub/devices/connections.hpp"
#include "hub/network/network.hpp"
#include "hub/permissions/editor.hpp"
#include "hub/revocation.hpp"
#include "server/support/media_fixture.hpp"

namespace velnor::server {
namespace {

using namespace testing;
using namespace protocol::client;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class Resuming : public MediaFixture {
 protected:
  Resuming() { host_.share({host_.display()}); }

  TestClient streaming_client() {
    TestClient client = server_->admit();
    client.view(host_.display());
    client.expect("webrtc-offer");
    return client;
  }

  static void park(TestClient& client) {
    const CapturedLog log;
    client.socket().drop();
    ASSERT_TRUE(eventually([&] { return log.text().contains("LAN session parked"); }));
  }

  void deny(const std::string& id, protocol::Resource resource) {
    must(hub_.permission_editor().set_permission_setting(hub::PrincipalRef::device(id), resource,
                                                         hub::PermissionSetting::deny));
  }

  TestClient reconnect(const std::string& token) { return TestClient(server_->port(), "resume=" + token); }
};

TEST_F(Resuming, StreamingSessionGoesOnOnANewSocketAsOftenAsNeeded) {
  const CapturedLog log;
  TestClient client = streaming_client();
  const std::string token = client.resume_token();
  EXPECT_THAT(token, ::testing::MatchesRegex("[A-Za-z0-9]{22}"));
  take_notes();

  for (const Duration away : {Duration(7s), Duration(0s)}) {
    park(client);
    clock_.advance(away);
    client = reconnect(token);
    EXPECT_EQ(client.next(), parse_json(R"({"type":"resumed"})"));

    client.send(Key{"a"});
    const auto said = types_of(client.sync());
    EXPECT_THAT(said, Not(Contains("resume-token")));
    EXPECT_THAT(said, Not(Contains("webrtc-offer")));
    EXPECT_THAT(take_notes(), ElementsAre("key a"));
    EXPECT_EQ(type_of(reconnect(token).next()), "welcome");
  }
  EXPECT_EQ(hub_.connections().viewed_display(), host_.display());
  EXPECT_THAT(log.text(), Not(HasSubstr(token)));
}

TEST_F(Resuming, SessionWithoutAPeerEndsWithItsSocket) {
  TestClient client = server_->admit();
  client.socket().drop();
  ASSERT_TRUE(sessions_come_to(0));
  EXPECT_EQ(type_of(reconnect(client.resume_token()).next()), "welcome");
}

TEST_F(Resuming, ParkingEndsWithTheGraceAWithdrawalOrAChangeOfInterfaces) {
  const std::function<void(const std::string&)> ends[] = {
      [&](const std::string&) { clock_.advance(8s); },
      [&](const std::string& id) { hub_.revocation().set_revoked(id, true); },
      [&](const std::string&) { must(hub_.network().set_interface_enabled("lo", true)); },
      [&](const std::string& id) { deny(id, protocol::Resource::connect); },
      [&](const std::string&) { host_.share({}); },
  };
  for (const auto& end : ends) {
    TestClient client = streaming_client();
    park(client);
    take_notes();

    end(client.client_id());
    ASSERT_TRUE(sessions_come_to(0));
    EXPECT_THAT(take_notes(), ElementsAre("view none", "release " + client.client_id() + " last"));
    EXPECT_EQ(type_of(reconnect(client.resume_token()).next()), "welcome");
  }
}

TEST_F(Resuming, ExpiryOfTheOldSessionLeavesAReloadedPageAlone) {
  TestClient old_page = streaming_client();
  park(old_page);
  TestClient new_page = server_->admit(old_page.credentials());
  new_page.sync();
  take_notes();

  clock_.advance(8s);
  ASSERT_TRUE(sessions_come_to(1));
  EXPECT_THAT(take_notes(), ElementsAre("view none", "release " + old_page.client_id()));
  EXPECT_THAT(new_page.sync(), IsEmpty());
}

TEST_F(Resuming, WhatIsTakenFromOthersLeavesTheGraceAlone) {
  TestClient other = server_->admit();
  TestClient client = streaming_client();
  park(client);
  deny(other.client_id(), protocol::Resource::connect);
  host_.share({host_.display()});

  EXPECT_EQ(type_of(reconnect(client.resume_token()).next()), "resumed");
}

}  // namespace
}  // namespace velnor::server
