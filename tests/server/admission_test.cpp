#include "hub/devices/approvals.hpp"
#include "hub/devices/connections.hpp"
#include "hub/devices/pairing.hpp"
#include "hub/identity.hpp"
#include "hub/permissions/editor.hpp"
#include "hub/revocation.hpp"
#include "hub/settings/switches.hpp"
#include "server/support/session_fixture.hpp"

namespace velnor::server {
namespace {

using namespace testing;
using namespace protocol::client;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class Admitting : public SessionFixture {
 protected:
  /// A new device that waits for the operator.
  TestClient pending(const hub::AuthRequest& device) {
    TestClient client = server_->connect();
    client.send_auth(device);
    EXPECT_EQ(client.next(), parse_json(R"({"type":"auth-result","status":"pending"})"));
    EXPECT_TRUE(eventually([&] { return !hub_.approvals().list_pending().empty(); }));
    return client;
  }

  bool is_online(const std::string& client_id) { return hub_.connections().connected_via(client_id).has_value(); }
};

TEST_F(Admitting, StrangerIsWelcomedAndMayOnlyPingPairAndAuthenticate) {
  host_.share({host_.display()});
  TestClient client(server_->port());
  EXPECT_EQ(client.next()["hostId"], hub_.identity().host_id());

  must(hub_.switches().set_input_enabled(true));
  client.send(ListSources{});
  client.send(SelectSource{host_.display()});
  client.send(Key{"a"});
  client.send(RequestAxTree{host_.display()});
  client.send(VerifyHost{"nonce"});
  client.send(Ping{"p", -7});
  EXPECT_EQ(client.next(), parse_json(R"({"type":"pong","id":"p","ts":-7})"));

  client.send(PairRequest{"WRONG", "Pad"});
  EXPECT_EQ(client.next(), parse_json(R"({"type":"pair-result","reason":"invalid-code"})"));
  client.send(PairRequest{hub_.pairing().issue_code().code, "Pad"});
  EXPECT_FALSE(client.next()["grant"]["token"].is_null());

  client.send(ListSources{});
  EXPECT_THAT(client.sync(), IsEmpty());
  EXPECT_THAT(take_notes(), IsEmpty());
}

TEST_F(Admitting, ApprovedDeviceGetsTheHostsStateInOrder) {
  const CapturedLog log;
  const auto device = pair_device(hub_, "Pad");
  TestClient client = pending(device);
  ASSERT_TRUE(hub_.approvals().respond_to_approval(device.client_id, true));

  EXPECT_EQ(client.next(), parse_json(R"({"type":"auth-result","status":"admitted","name":"Pad"})"));
  const auto burst = client.sync();
  ASSERT_THAT(types_of(burst),
              ElementsAre("sources", "input-state", "input-focus", "drawing-state", "foreground-state", "camera-state",
                          "audio-state", "ax-state", "virtual-monitor-state", "terminal-state", "quality-state",
                          "recording-state", "keymap-state", "resume-token"));
  EXPECT_EQ(burst[10],
            parse_json(R"({"type":"quality-state","preset":"adaptive","effectiveTier":"balanced","adaptive":true})"));
  EXPECT_EQ(hub_.connections().connected_via(device.client_id).value().ip, "127.0.0.1");
  EXPECT_THAT(log.text(), Not(HasSubstr(device.token)));
}

TEST_F(Admitting, RefusedClientIsToldWhyAndClosed) {
  const auto refusal = [](TestClient& client) {
    const auto said = client.until_closed();
    return said.size() == 1 && said[0]["status"] == "rejected" ? said[0]["reason"] : json::Value(said);
  };
  auto device = pair_device(hub_);
  TestClient denied = pending(device);
  hub_.approvals().respond_to_approval(device.client_id, false);
  EXPECT_EQ(refusal(denied), "approval-denied");

  TestClient unanswered = pending(device);
  ASSERT_TRUE(eventually([&] { return clock_.pending_timers() > 0; }));
  clock_.advance(45s);
  EXPECT_EQ(refusal(unanswered), "approval-timeout");

  device.token += "x";
  TestClient forger = server_->connect();
  forger.send_auth(device);
  forger.send(Key{"a"});
  EXPECT_EQ(refusal(forger), "bad-token");
  EXPECT_THAT(take_notes(), IsEmpty());
}

TEST_F(Admitting, AnotherIdReleasesTheFirstButTheSameIdOnlyRepeatsTheState) {
  host_.share({host_.display()});
  TestClient client = server_->admit();
  const std::string first = client.client_id();
  client.view(host_.display());
  take_notes();

  client.send_auth(client.credentials());
  EXPECT_EQ(types_of(client.sync()).back(), "keymap-state");
  EXPECT_THAT(take_notes(), IsEmpty());
  EXPECT_EQ(hub_.connections().viewed_display(), host_.display());

  const auto second = trusted_device(hub_);
  client.send_auth(second);
  client.sync();
  EXPECT_THAT(take_notes(), ElementsAre("view none", "release " + first + " last", "admitted " + second.client_id));
  EXPECT_FALSE(is_online(first));
  EXPECT_TRUE(is_online(second.client_id));
}

TEST_F(Admitting, WhatBelongsToAClientIdGoesOnlyWithItsLastSession) {
  TestClient old_page = server_->admit();
  TestClient new_page = server_->admit(old_page.credentials());
  const std::string id = new_page.client_id();
  new_page.sync();
  take_notes();

  old_page.socket().drop();
  ASSERT_TRUE(sessions_come_to(1));
  EXPECT_TRUE(is_online(id));
  new_page.socket().drop();
  ASSERT_TRUE(sessions_come_to(0));
  EXPECT_THAT(take_notes(), ElementsAre("release " + id, "release " + id + " last"));
}

TEST_F(Admitting, RevokedOrBarredClientIsCutOffThoughItsMessagesAreWaiting) {
  const std::function<void(const std::string&)> withdrawals[] = {
      [&](const std::string& id) { hub_.revocation().set_revoked(id, true); },
      [&](const std::string& id) {
        must(hub_.permission_editor().set_permission_setting(hub::PrincipalRef::device(id), protocol::Resource::connect,
                                                             hub::PermissionSetting::deny));
      }};
  TestClient bystander = server_->admit();
  for (const auto& withdraw : withdrawals) {
    TestClient client = server_->admit();
    client.sync();
    take_notes();
    {
      // Holding the notes stalls the session inside the first key, with the others queued behind it.
      const auto stall = notes_.lock();
      for (int i = 0; i < 100; ++i) client.send(Key{"a"});
      withdraw(client.client_id());
    }
    client.until_closed();
    EXPECT_LE(std::ranges::count(take_notes(), "key a"), 1);
    EXPECT_FALSE(is_online(client.client_id()));
  }
  bystander.sync();
}

TEST_F(Admitting, StoppingTheServerEndsEverySessionAndWithdrawsItsQuestion) {
  TestClient admitted = server_->admit();
  TestClient waiting = pending(pair_device(hub_));
  server_.reset();

  EXPECT_EQ(take_notes().back(), "release " + admitted.client_id() + " last");
  EXPECT_THAT(hub_.approvals().list_pending(), IsEmpty());
  EXPECT_THAT(waiting.until_closed(), IsEmpty());
}

}  // namespace
}  // namespace velnor::server
