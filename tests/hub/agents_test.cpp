#include "base/base64.hpp"
#include "hub/activity.hpp"
#include "hub/agents/oauth.hpp"
#include "hub/agents/requests.hpp"
#include "hub/directory.hpp"
#include "hub/fixture.hpp"
#include "hub/identity.hpp"
#include "hub/permissions/editor.hpp"
#include "hub/permissions/permissions.hpp"
#include "hub/permissions/prompts.hpp"
#include "hub/revocation.hpp"
#include "hub/settings/switches.hpp"

namespace velnor::hub {
namespace {

using Options = AgentConnectionOptions;
using enum AgentConnectError;

class Request {
 public:
  Request(const Hub& hub, const std::string& app, const Options& options = {})
      : waiting(hub.agent_requests().request_agent_client_connection(app, options, outcome.callback())) {}

  std::optional<AgentConnectError> failure() {
    const auto result = outcome.take();
    return result ? std::nullopt : std::optional(result.error());
  }
  AgentClientGrant grant() { return outcome.take().value(); }

  Awaited<AgentConnectOutcome> outcome;
  Subscription waiting;
};

class AgentsTest : public HubTest {
 protected:
  AgentsTest() {
    turn_every_switch_on(*hub);
    must(hub->network().set_selected_interface("lo"));
    above->calls.exchange({});
    events->take();
  }

  void set(Resource resource, PermissionSetting setting) {
    must(hub->permission_editor().set_permission_setting(PrincipalRef::agent(app), resource, setting));
  }
  bool answer(bool approve, PermissionGrant grant = PermissionGrant::session) {
    const auto waiting = hub->agent_requests().list_pending_agent_connections();
    return hub->agent_requests().respond_to_agent_connection(waiting.at(0).request_id, approve, grant);
  }
  AuthRequest launch_with_monitor() {
    set(Resource::connect, PermissionSetting::allow);
    const auto grant = Request(*hub, app, {.virtual_monitor = {{}}}).grant();
    EXPECT_EQ(grant.source_id, "display:7");
    EXPECT_THAT(above->monitors.copy(), ElementsAre(grant.client_id));
    return {grant.client_id, grant.token, 1};
  }

  const std::string app = authorize_app(*hub, "Agent");
};

TEST_F(AgentsTest, TokensServeOnlyTheirOwnPurposeAppAndHour) {
  OAuth& oauth = hub->oauth();
  const IssuedTokens tokens = must(oauth.issue_oauth_tokens(app, "mcp"));
  EXPECT_FALSE(oauth.validate_access_token(*tokens.refresh_token));
  EXPECT_FALSE(oauth.validate_refresh_token(tokens.access_token, app));
  EXPECT_FALSE(oauth.validate_refresh_token(*tokens.refresh_token, authorize_app(*hub)));

  clock.advance(1h);
  EXPECT_EQ(oauth.validate_access_token(tokens.access_token), app);
  clock.advance(1s);
  EXPECT_FALSE(oauth.validate_access_token(tokens.access_token));
  EXPECT_EQ(oauth.validate_refresh_token(*tokens.refresh_token, app), "mcp");
  EXPECT_EQ(oauth.validate_access_token(must(oauth.issue_access_token(app, "mcp")).access_token), app);
}

TEST_F(AgentsTest, OnlyApprovedAppsAreListedEachWithItsOwnSessions) {
  const std::string unapproved = must(hub->oauth().register_oauth_client("New", {"a", "b"}));
  EXPECT_THAT(hub->oauth().oauth_redirect_uris(unapproved), ElementsAre("a", "b"));
  hub->agent_sessions().open_agent_session(unapproved);
  const std::string session = hub->agent_sessions().open_agent_session(app);
  const Connection client = connect_client(*hub, launch_client(*hub, app));
  launch_client(*hub, app);
  clock.advance(1s);
  hub->oauth().mark_oauth_client_authorized(app);
  events->take();
  hub->oauth().record_oauth_tool_call(app);
  hub->oauth().record_oauth_tool_call("stranger");
  EXPECT_THAT(events->take_names(), ElementsAre("oauth:changed"));

  EXPECT_EQ(
      json::write(hub->activity().list_oauth_clients()),
      fmt::format(R"([{{"clientId":"{0}","name":"Agent","authorizedAt":"{1}","lastUsed":"2026-01-01T00:00:01Z",)"
                  R"("toolCalls":1,"activeClientSessions":1,"sessions":[{{"clientId":"{2}","oauthClientId":"{0}",)"
                  R"("agentName":"Agent","startedAt":"{1}","online":true,"connectedVia":{{"transport":"lan",)"
                  R"("label":"lo","ip":"127.0.0.1","kind":"loopback"}}}}],"agentSessions":[{{"sessionId":"{3}",)"
                  R"("oauthClientId":"{0}","agentName":"Agent","startedAt":"{1}","lastActiveAt":"{1}"}}]}}])",
                  app, "2026-01-01T00:00:00Z", client.client_id(), session));
}

TEST_F(AgentsTest, RevokingAnAppEndsAllThatItHolds) {
  const IssuedTokens tokens = must(hub->oauth().issue_oauth_tokens(app, "mcp"));
  const AgentCaller caller{app, hub->agent_sessions().open_agent_session(app)};
  hub->permissions().permits_agent_about(caller, Resource::terminal);
  Request waiting(*hub, app);
  const AuthRequest unused = launch_with_monitor();
  const Connection client = connect_client(*hub, launch_client(*hub, app));
  auto notices = hub->channels().principal_revoked.subscribe();

  EXPECT_TRUE(hub->revocation().revoke_oauth_client(app));
  EXPECT_TRUE(notices.drain());
  EXPECT_TRUE(hub->directory().is_session_principal_revoked(client.client_id()));
  EXPECT_EQ(waiting.failure(), cancelled);
  EXPECT_THAT(above->monitors.copy(), IsEmpty());
  EXPECT_THAT(above->calls.copy(), ElementsAre("close " + caller.session_id));
  EXPECT_EQ(hub->prompts().open_prompts().size(), 0);

  hub->oauth().mark_oauth_client_authorized(app);
  EXPECT_FALSE(hub->oauth().validate_access_token(tokens.access_token));
  EXPECT_FALSE(hub->oauth().validate_refresh_token(*tokens.refresh_token, app));
  EXPECT_FALSE(hub->agent_sessions().touch_agent_session(caller.session_id, app));
  EXPECT_EQ(Attempt(*hub, unused).verdict(), "unknown-client");
  EXPECT_EQ(hub->permissions().resolve_connect(PrincipalRef::agent(app)), EffectivePermission::ask);
  EXPECT_FALSE(hub->revocation().revoke_oauth_client("stranger"));
}

TEST_F(AgentsTest, AnAppWhoseTokensCannotBeDeletedIsNotReportedRevoked) {
  must(hub->oauth().issue_oauth_tokens(app, "mcp"));
  refuse("DELETE ON oauth_tokens");
  const CapturedLog log;
  EXPECT_FALSE(hub->revocation().revoke_oauth_client(app));
  EXPECT_THAT(log.text(), HasSubstr("disk trouble"));
  EXPECT_THAT(events->take(), IsEmpty());
  EXPECT_FALSE(hub->oauth().is_revoked(app));
}

TEST_F(AgentsTest, ALaunchAdmitsOneClientOfAnAppThatMayStillConnect) {
  const AuthRequest launched = launch_client(*hub, app);
  EXPECT_EQ(Attempt(*hub, {launched.client_id, "guess", 1}).verdict(), "bad-token");
  clock.advance(299s);
  const Connection client = connect_client(*hub, launched);
  EXPECT_EQ(Attempt(*hub, launched).verdict(), "bad-token");
  clock.advance(1h);
  hub->agent_launches().prune_expired_launches();
  EXPECT_FALSE(hub->directory().is_session_principal_revoked(client.client_id()));

  const AuthRequest barred = launch_client(*hub, app);
  set(Resource::connect, PermissionSetting::deny);
  EXPECT_EQ(Attempt(*hub, barred).verdict(), "connect-denied");
  const std::string unapproved = must(hub->oauth().register_oauth_client("New", {}));
  EXPECT_EQ(Attempt(*hub, launch_client(*hub, unapproved)).verdict(), "revoked");
}

TEST_F(AgentsTest, AClientStaysItsAgentsAfterItsLaunchIsRemoved) {
  set(Resource::input, PermissionSetting::deny);
  const Connection client = connect_client(*hub, launch_client(*hub, app));
  EXPECT_TRUE(hub->revocation().revoke_agent_session(client.client_id()));
  EXPECT_FALSE(hub->permissions().permits_quiet(client.client_id(), Resource::input));
  EXPECT_TRUE(hub->directory().is_session_principal_revoked(client.client_id()));
  EXPECT_FALSE(hub->revocation().revoke_agent_session(client.client_id()));
}

TEST_F(AgentsTest, AMonitorEndsWithItsLaunchUsedOrNot) {
  const AuthRequest unused = launch_with_monitor();
  clock.advance(300s);
  EXPECT_NE(Attempt(*hub, unused).verdict(), "admitted");
  EXPECT_TRUE(eventually([&] { return above->monitors.lock()->empty(); }));

  launch_with_monitor();
  clock.advance(300s);
  EXPECT_TRUE(eventually([&] { return above->monitors.lock()->empty(); }));

  connect_client(*hub, launch_with_monitor()).mark_disconnected();
  EXPECT_THAT(above->monitors.copy(), IsEmpty());
}

TEST_F(AgentsTest, AMonitorThatFailsOrComesTooLateLeavesNothingBehind) {
  set(Resource::connect, PermissionSetting::allow);
  above->while_creating = [] { return Result<>(fail("no slot")); };
  const CapturedLog log;
  EXPECT_EQ(Request(*hub, app, {.virtual_monitor = {{}}}).failure(), virtual_monitor_failed);
  EXPECT_EQ(clock.pending_timers(), 0);
  EXPECT_THAT(log.text(), HasSubstr("agent virtual monitor request failed: no slot"));

  above->while_creating = [&] { return hub->revocation().revoke_oauth_client(app), Result<>(); };
  EXPECT_EQ(Request(*hub, app, {.virtual_monitor = {{}}}).failure(), cancelled);
  EXPECT_THAT(above->monitors.copy(), IsEmpty());
}

TEST_F(AgentsTest, ARequestFailsAtItsFirstFault) {
  const Options::VirtualMonitor tiny{.width = 10};
  const std::pair<Options, AgentConnectError> cases[] = {
      {{"window:9", "none", "fly", tiny}, source_not_shared},
      {{"display:1", "none", "fly", tiny}, source_and_virtual_monitor},
      {{{}, "none", "fly", tiny}, virtual_monitor_size},
      {{{}, "none", "fly"}, interface_not_enabled},
      {{{}, {}, "fly"}, no_interface},
      {{{}, "eth0", "fly"}, unsupported_mode},
      {{{}, "eth0", "input"}, input_disabled},
      {{{}, "eth0", "drawing"}, drawing_disabled},
      {{{}, "eth0", "record"}, blocked},
  };
  must(hub->network().set_interface_enabled("lo", false));
  must(hub->switches().set_drawing_enabled(false));
  set(Resource::input, PermissionSetting::deny);
  set(Resource::connect, PermissionSetting::deny);
  for (const auto& [options, error] : cases)
    EXPECT_EQ(Request(*hub, app, options).failure(), error) << message_of(error);

  set(Resource::virtual_monitor, PermissionSetting::deny);
  EXPECT_EQ(Request(*hub, app, cases[2].first).failure(), virtual_monitor_unavailable);
  EXPECT_EQ(Request(*hub, must(hub->oauth().register_oauth_client("New", {})), cases[0].first).failure(),
            not_authorized);
}

TEST_F(AgentsTest, TheOperatorDecidesARequestWithinFiveMinutes) {
  Request unanswered(*hub, app, {.mode = "view", .virtual_monitor = {{}}});
  const std::string id = hub->agent_requests().list_pending_agent_connections().at(0).request_id;
  clock.advance(299s);
  EXPECT_FALSE(unanswered.outcome.arrived());
  clock.advance(1s);
  EXPECT_EQ(unanswered.failure(), timed_out);
  EXPECT_THAT(
      events->take(),
      ElementsAre(fmt::format(R"(agent-connection:requested {{"requestId":"{}","oauthClientId":"{}",)"
                              R"("agentName":"Agent","requestedAt":"2026-01-01T00:00:00Z","expiresAtMs":{},)"
                              R"("interfaceId":"lo","interfaceLabel":"lo","interfaceUrl":"http://127.0.0.1:36400",)"
                              R"("mode":"view","virtualMonitor":{{"width":1440,"height":900}}}})",
                              id, app, in_ms(0s)),
                  fmt::format(R"(agent-connection:resolved {{"requestId":"{}"}})", id)));

  Request dismissed(*hub, app);
  hub->revocation().deny_all_pending();
  EXPECT_EQ(dismissed.failure(), denied);

  Request approved(*hub, app);
  EXPECT_TRUE(answer(true, PermissionGrant::one_hour));
  EXPECT_EQ(approved.grant().admission, AgentAdmission::approved);
  EXPECT_EQ(Request(*hub, app).grant().admission, AgentAdmission::granted);
  set(Resource::connect, PermissionSetting::allow);
  EXPECT_EQ(Request(*hub, app).grant().admission, AgentAdmission::standing);
}

TEST_F(AgentsTest, TheLinkCarriesAllThatAClientNeeds) {
  set(Resource::connect, PermissionSetting::allow);
  const auto grant = Request(*hub, app, {"display:1", "eth0", "input"}).grant();
  const std::string payload = fmt::format(
      R"({{"v":1,"hostId":"{}","hostName":"Test Host","hostPublicKey":"{}","clientId":"{}","token":"{}",)"
      R"("expiresAtMs":{},"sourceId":"display:1","mode":"input"}})",
      hub->identity().host_id(), hub->identity().public_key_text(), grant.client_id, grant.token, in_ms(300s));
  EXPECT_EQ(hub->agent_requests().agent_launch_url(grant),
            "http://192.168.1.20:36400/#agent=" + base64::encode_url(payload));

  const Connection client = connect_client(*hub, {grant.client_id, grant.token, 1});
  EXPECT_EQ(client.principal(), PrincipalRef::agent(app));
  EXPECT_EQ(hub->agent_launches().list_agent_sessions().at(0).source_title, "Main");
}

TEST_F(AgentsTest, OptionsOfferOnlyWhatTheAppCouldGet) {
  must(hub->network().set_interface_enabled("eth0", false));
  set(Resource::input, PermissionSetting::deny);
  set(Resource::drawing, PermissionSetting::ask);
  EXPECT_EQ(hub->agent_requests().list_client_connection_options(app), parse_json(R"({
    "defaultInterfaceId": "lo",
    "interfaces": [{"default": true, "id": "lo", "kind": "loopback", "label": "lo", "url": "http://127.0.0.1:36400"}],
    "modes": [{"available": true, "mode": "view"}, {"available": false, "mode": "input"},
              {"available": true, "mode": "drawing"}, {"available": true, "mode": "screenshot"},
              {"available": true, "mode": "record"}],
    "sources": [{"id": "display:1", "kind": "display", "title": "Main", "width": 800, "height": 600}],
    "virtualMonitor": {"available": true, "defaultHeight": 900.0, "defaultWidth": 1440.0}})"));
}

TEST_F(AgentsTest, ASessionExpiresAfterAnIdleHourOrADay) {
  AgentSessions& sessions = hub->agent_sessions();
  const std::string idle = sessions.open_agent_session(app);
  const std::string busy = sessions.open_agent_session(app);
  EXPECT_FALSE(sessions.touch_agent_session(busy, "another app"));
  clock.advance(1h - 1ms);
  EXPECT_TRUE(sessions.touch_agent_session(busy, app));
  EXPECT_EQ(hub->revocation().reap_agent_sessions(), 0);
  clock.advance(1ms);
  EXPECT_FALSE(sessions.touch_agent_session(idle, app));

  for (Duration age = 1h; age < 24h; age += 30min) {
    EXPECT_TRUE(sessions.touch_agent_session(busy, app));
    clock.advance(30min);
  }
  EXPECT_FALSE(sessions.touch_agent_session(busy, app));
  hub->permissions().permits_agent_about({app, busy}, Resource::terminal);
  events->take();
  EXPECT_EQ(hub->revocation().reap_agent_sessions(), 2);
  EXPECT_THAT(events->take_names(), ElementsAre("permission:resolved", "oauth:changed"));
  EXPECT_FALSE(hub->revocation().end_agent_session(busy));

  const std::string ended = sessions.open_agent_session(app);
  EXPECT_TRUE(hub->revocation().end_agent_session(ended));
  EXPECT_THAT(above->calls.copy(), ElementsAre("close " + ended));
}

}  // namespace
}  // namespace velnor::hub
