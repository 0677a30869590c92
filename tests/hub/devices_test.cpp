#include "hub/devices/devices.hpp"

#include "base/text.hpp"
#include "hub/activity.hpp"
#include "hub/agents/oauth.hpp"
#include "hub/devices/approvals.hpp"
#include "hub/devices/pairing.hpp"
#include "hub/directory.hpp"
#include "hub/fixture.hpp"
#include "hub/permissions/editor.hpp"
#include "hub/permissions/permissions.hpp"
#include "hub/permissions/prompts.hpp"
#include "hub/revocation.hpp"
#include "hub/tokens.hpp"

namespace velnor::hub {
namespace {

class PairingTest : public HubTest {
 protected:
  std::string issue() { return hub->pairing().issue_code().code; }
  std::string_view type(std::string_view code) {
    const auto grant = hub->pairing().pair(code, "Tablet");
    return grant ? "paired" : name_of(grant.error());
  }
};

TEST_F(PairingTest, ACodePairsOnceHoweverItIsTyped) {
  const IssuedCode issued = hub->pairing().issue_code();
  const std::string other = issue();
  EXPECT_THAT(issued.code, ::testing::MatchesRegex("[0-9A-HJKMNP-TV-Z]{8}"));
  EXPECT_EQ(issued.expires_at_ms, in_ms(180s));
  EXPECT_EQ(type(issued.code + "0"), "invalid-code");

  const std::string lower = text::to_lower_ascii(issued.code);
  const auto grant = hub->pairing().pair(" " + lower.substr(0, 4) + " -\u00a0" + lower.substr(4) + "\n", "  Pad ");
  ASSERT_TRUE(grant);
  EXPECT_EQ(grant->token.size(), 43);
  EXPECT_THAT(events->take(),
              ElementsAre("devices:changed null",
                          fmt::format(R"(pairing:completed {{"clientId":"{}","name":"Pad"}})", grant->client_id)));
  EXPECT_EQ(type(issued.code), "used-code");
  EXPECT_EQ(type(other), "invalid-code");
}

TEST_F(PairingTest, ACodeLastsThreeMinutes) {
  const std::string late = issue();
  clock.advance(1ms);
  const std::string just_in_time = issue();
  clock.advance(180s);
  EXPECT_EQ(type(late), "invalid-code");
  EXPECT_EQ(type(just_in_time), "paired");
  clock.advance(181s);
  EXPECT_EQ(type(just_in_time), "invalid-code");
}

TEST_F(PairingTest, RefusedGuessesKeepTheLimitInForce) {
  const std::string code = issue();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(type("WRONG"), "invalid-code");
  clock.advance(59s);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(type(code), "rate-limited");
  clock.advance(59s);
  EXPECT_EQ(type(code), "rate-limited");
  clock.advance(2s);
  EXPECT_EQ(type(code), "paired");
}

TEST_F(PairingTest, OnlyALiveCodeIsDismissed) {
  const std::string code = text::to_lower_ascii(issue());
  for (const std::string& typed : {code, code, std::string("NOSUCH")}) hub->pairing().invalidate_code(typed);
  EXPECT_THAT(events->take(), ElementsAre(fmt::format(R"(pairing:dismissed {{"code":"{}"}})", code)));
  EXPECT_EQ(type(code), "used-code");
}

TEST_F(PairingTest, AStoreFailureIsLoggedAndReadsAsAnInvalidCode) {
  const CapturedLog log;
  refuse("INSERT ON devices");
  EXPECT_EQ(type(issue()), "invalid-code");
  EXPECT_THAT(log.text(), HasSubstr("disk trouble"));
  EXPECT_THAT(events->take(), IsEmpty());
}

TEST_F(PairingTest, NoSecretReachesTheLogTheEventsOrTheStore) {
  const CapturedLog log;
  const std::string code = issue();
  const auto grant = hub->pairing().pair(code, "Tablet").value();
  const AuthRequest device{grant.client_id, grant.token, 1};
  const std::string app = authorize_app(*hub);
  const AuthRequest launched = launch_client(*hub, app);
  const IssuedTokens tokens = must(hub->oauth().issue_oauth_tokens(app, "mcp"));
  EXPECT_EQ(Attempt(*hub, {device.client_id, launched.token, 1}).verdict(), "bad-token");
  connect_client(*hub, device, PermissionGrant::one_hour);
  connect_client(*hub, launched);
  EXPECT_TRUE(hub->oauth().validate_access_token(tokens.access_token));

  std::string written = log.text();
  for (const std::string& event : events->take()) written += event;
  for (const auto& file : fs::directory_iterator(dir.path())) written += must(fsutil::read_file(file.path()));
  EXPECT_TRUE(written.contains(hash_token(device.token)));
  for (const std::string& secret : {code, device.token, launched.token, tokens.access_token, *tokens.refresh_token}) {
    EXPECT_FALSE(written.contains(secret));
  }
}

using AuthTest = HubTest;

TEST_F(AuthTest, ChecksComeInTheirOrder) {
  using enum PermissionSetting;
  struct Case {
    std::uint32_t version;
    bool known, revoked, right_token;
    PermissionSetting connect;
    bool seen_before;
    std::string_view verdict;
  };
  // Each row mends the first fault of the one before.
  const Case cases[] = {
      {2, false, true, false, deny, false, "protocol-mismatch"},
      {1, false, true, false, deny, false, "unknown-client"},
      {1, true, true, false, deny, false, "revoked"},
      {1, true, false, false, deny, false, "bad-token"},
      {1, true, false, true, deny, false, "connect-denied"},
      {1, true, false, true, allow, false, "waiting"},
      {1, true, false, true, inherit, true, "waiting"},
      {1, true, false, true, allow, true, "admitted"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.verdict);
    clock.advance(1min);
    const AuthRequest device = pair_device(*hub);
    if (row.seen_before) connect_client(*hub, device);
    must(hub->permission_editor().set_permission_setting(PrincipalRef::device(device.client_id), Resource::connect,
                                                         row.connect));
    hub->revocation().set_revoked(device.client_id, row.revoked);

    Attempt attempt(*hub,
                    {row.known ? device.client_id : "stranger", row.right_token ? device.token : "guess", row.version});
    EXPECT_EQ(attempt.verdict(), row.verdict);
    EXPECT_EQ(attempt.was_pending, row.verdict == "waiting");
    if (!row.revoked) EXPECT_EQ(hub->devices().list_devices().at(0).last_seen.has_value(), row.seen_before);
  }
}

TEST_F(AuthTest, TheOperatorHasFortyFiveSeconds) {
  const AuthRequest device = pair_device(*hub, "Pad");
  events->take();
  Attempt attempt(*hub, device);
  EXPECT_EQ(above->windows_shown, 1);
  clock.advance(45s - 1ms);
  EXPECT_EQ(attempt.verdict(), "waiting");
  clock.advance(1ms);
  EXPECT_EQ(attempt.verdict(), "approval-timeout");
  EXPECT_THAT(events->take(),
              ElementsAre(fmt::format(R"(approval:requested {{"clientId":"{}","name":"Pad",)"
                                      R"("requestedAt":"2026-01-01T00:00:00Z","firstConnection":true,"timesAsked":1}})",
                                      device.client_id),
                          fmt::format(R"(approval:resolved {{"clientId":"{}","approved":false}})", device.client_id)));

  EXPECT_FALSE(hub->approvals().respond_to_approval(device.client_id, true, PermissionGrant::always));
  EXPECT_EQ(count_rows("principal_permissions"), 0);
}

TEST_F(AuthTest, AYesLastsAsLongAsItsGrant) {
  using enum PermissionGrant;
  const std::pair<PermissionGrant, Duration> cases[] = {{one_hour, 1h}, {eight_hours, 8h}, {one_day, 24h}};
  const AuthRequest device = pair_device(*hub);
  connect_client(*hub, device, session);
  for (const auto& [grant, duration] : cases) {
    EXPECT_EQ(Attempt(*hub, device).verdict(), "waiting");
    connect_client(*hub, device, grant);
    clock.advance(duration - 1s);
    restart();
    EXPECT_EQ(Attempt(*hub, device).verdict(), "admitted");
    clock.advance(1s);
  }
  EXPECT_EQ(Attempt(*hub, device).verdict(), "waiting");
  connect_client(*hub, device, always);
  clock.advance(1000h);
  restart();
  EXPECT_EQ(Attempt(*hub, device).verdict(), "admitted");
}

TEST_F(AuthTest, AnEndingWaitLeavesItsSuccessorAlone) {
  const AuthRequest device = pair_device(*hub);
  Attempt first(*hub, device);
  clock.advance(30s);
  events->take();
  Attempt second(*hub, device);
  EXPECT_EQ(first.verdict(), "approval-timeout");
  EXPECT_THAT(events->take_names(), ElementsAre("approval:resolved", "approval:requested"));

  clock.advance(30s);
  first.abandon();
  EXPECT_TRUE(hub->approvals().respond_to_approval(device.client_id, true));
  EXPECT_EQ(second.verdict(), "admitted");
}

TEST_F(AuthTest, AnAbandonedWaitIsWithdrawnWithoutACallback) {
  Attempt attempt(*hub, pair_device(*hub));
  events->take();
  attempt.abandon();
  EXPECT_THAT(events->take_names(), ElementsAre("approval:resolved"));
  EXPECT_EQ(hub->approvals().list_pending().size(), 0);
  EXPECT_EQ(attempt.verdict(), "waiting");
}

TEST_F(AuthTest, RefusalsAreCountedUntilTheOperatorSettlesTheMatter) {
  const AuthRequest device = pair_device(*hub);
  const auto times_asked = [&](const auto& answer) {
    Attempt attempt(*hub, device);
    const auto count = hub->approvals().list_pending().at(0).times_asked;
    answer();
    return fmt::format("{} {}", count, attempt.verdict());
  };
  const auto no = [&] { hub->approvals().respond_to_approval(device.client_id, false); };
  EXPECT_EQ(times_asked(no), "1 approval-denied");
  EXPECT_EQ(times_asked([&] { hub->revocation().deny_all_pending(); }), "2 approval-denied");
  EXPECT_EQ(times_asked([&] { hub->approvals().respond_to_approval(device.client_id, true); }), "1 admitted");
  EXPECT_EQ(times_asked([&] { hub->approvals().deny_connection_always(device.client_id); }), "1 approval-denied");
  restart();
  EXPECT_EQ(Attempt(*hub, device).verdict(), "connect-denied");
}

TEST_F(AuthTest, RevokingRefusesAWaitingDeviceAndRestoringKeepsItsCredential) {
  const AuthRequest device = pair_device(*hub);
  auto notices = hub->channels().principal_revoked.subscribe();
  Attempt attempt(*hub, device);
  EXPECT_TRUE(hub->revocation().set_revoked(device.client_id, true));
  EXPECT_EQ(attempt.verdict(), "approval-denied");
  EXPECT_TRUE(notices.drain());
  EXPECT_TRUE(hub->directory().is_session_principal_revoked(device.client_id));
  EXPECT_EQ(hub->devices().list_devices().size(), 0);

  EXPECT_TRUE(hub->revocation().set_revoked(device.client_id, false));
  EXPECT_FALSE(notices.drain());
  EXPECT_EQ(connect_client(*hub, device).name(), "Tablet");
  EXPECT_FALSE(hub->revocation().set_revoked("stranger", true));
}

TEST_F(AuthTest, ADeviceRevokedAsItsWaitBeginsCannotBeApproved) {
  const AuthRequest device = pair_device(*hub);
  Awaited<AuthOutcome> outcome;
  const auto revoke = [&] { hub->revocation().set_revoked(device.client_id, true); };
  const Subscription waiting = hub->authenticator().authenticate(device, revoke, outcome.callback());
  hub->approvals().respond_to_approval(device.client_id, true);
  EXPECT_EQ(outcome.take().error(), protocol::AuthRejectReason::revoked);
}

TEST_F(AuthTest, ADeviceBarredWhileItWaitsCannotBeApproved) {
  const AuthRequest device = pair_device(*hub);
  Attempt attempt(*hub, device);
  must(
      hub->permission_editor().set_global_permission(PrincipalKind::device, Resource::connect, GlobalPermission::deny));
  hub->approvals().respond_to_approval(device.client_id, true, PermissionGrant::one_hour);
  EXPECT_EQ(attempt.verdict(), "connect-denied");
}

using ConnectionsTest = HubTest;

TEST_F(ConnectionsTest, AnOldSessionEndingLeavesTheLiveOneIntact) {
  turn_every_switch_on(*hub);
  const AuthRequest device = trusted_device(*hub);
  Connection old = connect_client(*hub, device);
  Connection live = connect_client(*hub, device);
  live.set_viewed_display("display:1");
  hub->permissions().permits_about(device.client_id, Resource::terminal);
  hub->permission_editor().respond_permission(hub->prompts().open_prompts().at(0).request_id, true);

  EXPECT_FALSE(old.mark_disconnected());
  EXPECT_EQ(hub->activity().snapshot().summary(), "screen shared, 1 device");
  EXPECT_TRUE(hub->permissions().permits_quiet(device.client_id, Resource::terminal));

  hub->permissions().permits_about(device.client_id, Resource::record_audio);
  events->take();
  EXPECT_TRUE(live.mark_disconnected());
  EXPECT_THAT(events->take_names(), ElementsAre("view:changed", "permission:resolved", "devices:changed"));
  EXPECT_EQ(hub->activity().snapshot().summary(), "no activity");
  EXPECT_FALSE(hub->permissions().permits_quiet(device.client_id, Resource::terminal));
}

TEST_F(ConnectionsTest, TheViewFallsBackToWhoeverStillWatches) {
  Connection one = connect_client(*hub, pair_device(*hub));
  Connection two = connect_client(*hub, pair_device(*hub));
  one.set_viewed_display("display:1");
  two.set_viewed_display("window:2");
  EXPECT_EQ(hub->connections().viewed_display(), "window:2");
  two.mark_disconnected();
  EXPECT_EQ(hub->connections().viewed_display(), "display:1");
}

TEST_F(ConnectionsTest, DevicesAreListedWithTheirConnectionAndCleanNames) {
  const AuthRequest device = pair_device(*hub);
  const Connection connection = connect_client(*hub, device);
  EXPECT_TRUE(hub->devices().rename_device(device.client_id, " \u3000 "));
  EXPECT_FALSE(hub->devices().rename_device("stranger", "Pad"));
  EXPECT_EQ(json::write(hub->devices().list_devices()),
            fmt::format(R"([{{"clientId":"{}","name":"Unnamed device","pairedAt":"2026-01-01T00:00:00Z",)"
                        R"("lastSeen":"2026-01-01T00:00:00Z","revoked":false,"online":true,)"
                        R"("connectedVia":{{"transport":"lan","label":"lo","ip":"127.0.0.1","kind":"loopback"}}}}])",
                        device.client_id));
  EXPECT_EQ(sanitize_name(text::encode(std::u32string(63, U'é') + U" tail")),
            text::encode(std::u32string(63, U'é') + U" "));
}

}  // namespace
}  // namespace velnor::hub
