#include "hub/permissions/permissions.hpp"

#include <fmt/format.h>

#include "hub/agents/sessions.hpp"
#include "hub/fixture.hpp"
#include "hub/permissions/editor.hpp"
#include "hub/permissions/grants.hpp"
#include "hub/permissions/prompts.hpp"
#include "hub/permissions/views.hpp"
#include "hub/revocation.hpp"
#include "hub/settings/switches.hpp"

namespace velnor::hub {
namespace {

using Setting = PermissionSetting;
using Global = GlobalPermission;
using enum Resource;

class PermissionsTest : public HubTest {
 protected:
  PermissionsTest() {
    turn_every_switch_on(*hub);
    events->take();
  }

  PermissionEditor& editor() { return hub->permission_editor(); }
  std::string_view decision(Resource resource) { return name_of(hub->permissions().resolve_permission(id, resource)); }
  ResourcePermission row(Resource resource) {
    return hub->permission_views().principal_permissions(device).resources[index_of(resource)];
  }
  PendingPermission ask(Resource resource) {
    EXPECT_FALSE(hub->permissions().ask_permission(id, resource));
    return newest_prompt();
  }
  PendingPermission newest_prompt() {
    const auto prompts = hub->prompts().list_pending_permissions();
    return prompts.at(prompts.size() - 1);
  }
  void grant_an_hour(Resource resource) {
    editor().respond_permission(ask(resource).request_id, true, PermissionGrant::one_hour);
  }

  const std::string id = pair_device(*hub, "Pad").client_id;
  const PrincipalRef device = PrincipalRef::device(id);
};

TEST_F(PermissionsTest, TheRuleTakesTheFirstMatch) {
  struct Case {
    Resource resource;
    bool capable, switched_on;
    Setting setting;
    Global global;
    std::string_view effective, reason;
  };
  const Case cases[] = {
      {input, false, false, Setting::allow, Global::allow, "unavailable",
       "Velnor needs Accessibility permission on the host"},
      {input, true, false, Setting::allow, Global::allow, "denied", "Off — the switch above is off for everyone"},
      {input, true, true, Setting::ask, Global::allow, "ask", "Ask — you're asked once per session"},
      {input, true, true, Setting::deny, Global::allow, "denied", "Never — turned off for this one"},
      {input, true, true, Setting::allow, Global::deny, "allowed", "Allowed — set for this one"},
      {input, true, true, Setting::inherit, Global::allow, "allowed", "Allowed — from the default"},
      {input, true, true, Setting::inherit, Global::ask, "ask", "Ask — the default asks once per session"},
      {input, true, true, Setting::inherit, Global::deny, "denied", "Never — from the default"},
      {connect, false, false, Setting::ask, Global::deny, "ask", "Ask — you're asked on every connection"},
      {connect, true, true, Setting::inherit, Global::ask, "ask", "Ask — the default asks on every connection"},
      {camera, true, true, Setting::allow, Global::allow, "unavailable", "The host's camera extension isn't installed"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.reason);
    must(hub->switches().set_input_enabled(test.switched_on));
    must(editor().set_permission_setting(device, test.resource, test.setting));
    must(editor().set_global_permission(PrincipalKind::device, test.resource, test.global));
    restart();
    above->capable = test.capable;

    EXPECT_EQ(decision(test.resource), test.effective);
    EXPECT_EQ(row(test.resource).reason, test.reason);
    EXPECT_EQ(hub->permissions().permits_quiet(id, test.resource), test.effective == "allowed");
    EXPECT_EQ(hub->prompts().open_prompts().size(), 0);
    EXPECT_EQ(hub->permissions().permits_about(id, test.resource), test.effective == "allowed");
    EXPECT_EQ(hub->prompts().open_prompts().size(), test.effective == "ask" ? 1 : 0);
    hub->grants().grant_permission(device, test.resource, PermissionGrant::one_hour);
    EXPECT_EQ(decision(test.resource), test.effective == "ask" ? "allowed" : test.effective);
  }
}

TEST_F(PermissionsTest, RolesWriteTheirPresetsAndAreRecognisedAfterARestart) {
  struct Case {
    PermissionRole role;
    std::string_view settings, defaults;
    int stored_rows;
  };
  const Case cases[] = {
      {PermissionRole::viewer, "inherit deny inherit deny deny deny inherit deny inherit inherit",
       "ask deny ask deny deny deny allow deny ask ask", 5},
      {PermissionRole::presenter, "inherit deny inherit inherit deny deny inherit deny inherit inherit",
       "ask deny ask allow deny deny allow deny ask ask", 4},
      {PermissionRole::full_control, "inherit inherit inherit inherit inherit inherit inherit inherit inherit inherit",
       "ask allow ask allow allow allow allow allow ask ask", 0},
  };
  const auto settings_in = [](const auto& view) {
    const auto names =
        per_resource([&](Resource resource) { return name_of(view.resources[index_of(resource)].setting); });
    return fmt::to_string(fmt::join(names, " "));
  };
  for (const Case& test : cases) {
    must(editor().set_permission_setting(device, audio, Setting::allow));
    must(editor().set_global_permission(PrincipalKind::agent, audio, Global::ask));
    EXPECT_EQ(hub->permission_views().principal_permissions(device).role, PermissionRole::custom);
    EXPECT_EQ(hub->permission_views().global_permissions(PrincipalKind::agent).role, PermissionRole::custom);
    must(editor().set_permission_role(device, test.role));
    must(editor().set_global_role(PrincipalKind::agent, test.role));
    restart();

    const auto own = hub->permission_views().principal_permissions(device);
    const auto kind = hub->permission_views().global_permissions(PrincipalKind::agent);
    EXPECT_EQ(settings_in(own), test.settings);
    EXPECT_EQ(settings_in(kind), test.defaults);
    EXPECT_EQ(std::tuple(own.role, kind.role, own.has_exceptions),
              std::tuple(test.role, test.role, test.stored_rows > 0));
    EXPECT_EQ(count_rows("principal_permissions"), test.stored_rows);
    EXPECT_EQ(count_rows("global_permissions"), test.stored_rows);
  }
  EXPECT_EQ(error_of(editor().set_permission_role(device, PermissionRole::custom)),
            "`custom` is not a settable role; set the resources directly");
}

TEST_F(PermissionsTest, ACapabilityIsProbedOnceASecond) {
  EXPECT_EQ(decision(input), "allowed");
  above->capable = false;
  clock.advance(999ms);
  EXPECT_EQ(decision(input), "allowed");
  clock.advance(1ms);
  EXPECT_EQ(decision(input), "unavailable");
  EXPECT_EQ(above->capability_probes, 2);
}

TEST_F(PermissionsTest, OnePromptStandsForFiveMinutes) {
  hub->permissions().permits_about(id, terminal, "bash");
  const std::string first = newest_prompt().request_id;
  clock.advance(299s);
  hub->permissions().permits_about(id, terminal);
  EXPECT_THAT(events->take(),
              ElementsAre(fmt::format(
                  R"(permission:requested {{"requestId":"{}","clientId":"{}","resource":"terminal",)"
                  R"("resourceLabel":"Terminal","principalKind":"device","principalName":"Pad",)"
                  R"("requestedAt":"2026-01-01T00:00:00Z","expiresAtMs":{},"timesAsked":1,"detail":"bash"}})",
                  first, id, in_ms(1s))));
  EXPECT_EQ(above->windows_shown, 1);

  clock.advance(1s);
  EXPECT_EQ(ask(terminal).times_asked, 2);
  EXPECT_THAT(events->take_names(), ElementsAre("permission:resolved", "permission:requested"));
  EXPECT_FALSE(editor().respond_permission(first, true));
}

TEST_F(PermissionsTest, ANoHoldsUntilTheClientAsksAgainAndAYesForTheSession) {
  auto answers = hub->channels().permission_answers.subscribe();
  EXPECT_TRUE(editor().respond_permission(ask(terminal).request_id, false, PermissionGrant::always));
  EXPECT_EQ(std::get<PermissionAnswer>(answers.try_recv().value()), (PermissionAnswer{id, terminal, false}));
  EXPECT_FALSE(hub->permissions().permits_about(id, terminal));
  EXPECT_EQ(hub->prompts().open_prompts().size(), 0);

  const PendingPermission again = ask(terminal);
  EXPECT_EQ(again.times_asked, 2);
  editor().respond_permission(again.request_id, true);
  EXPECT_TRUE(hub->permissions().ask_permission(id, terminal));
  EXPECT_FALSE(hub->permissions().permits_quiet("another client", terminal));
  hub->prompts().clear_session_permissions(id);
  EXPECT_EQ(ask(terminal).times_asked, 1);
}

TEST_F(PermissionsTest, ATimedGrantEndsOnItsSecondEvenWithinTheSession) {
  const std::int64_t expiry = in_ms(1h);
  clock.advance(700ms);
  grant_an_hour(terminal);
  EXPECT_EQ(row(terminal).reason, "Allowed for now — you said yes for a while");
  EXPECT_EQ(json::write(hub->grants().permission_grants()),
            fmt::format(R"([{{"kind":"device","id":"{}","resource":"terminal","label":"Terminal","expiresAtMs":{}}}])",
                        id, expiry));
  clock.advance(1h - 701ms);
  EXPECT_EQ(decision(terminal), "allowed");
  clock.advance(1ms);
  EXPECT_EQ(decision(terminal), "ask");
  EXPECT_EQ(count_rows("permission_grants"), 0);

  grant_an_hour(terminal);
  clock.advance(1h);
  restart();
  EXPECT_EQ(count_rows("permission_grants"), 0);
}

TEST_F(PermissionsTest, DenyingAlwaysAnswersTheClientAndSurvivesARestart) {
  auto answers = hub->channels().permission_answers.subscribe();
  const std::string request = ask(terminal).request_id;
  refuse("INSERT ON principal_permissions");
  EXPECT_FALSE(editor().deny_permission_always(request));
  stop_refusing();

  events->take();
  EXPECT_TRUE(editor().deny_permission_always(request));
  EXPECT_THAT(events->take_names(), ElementsAre("permission:resolved", "permissions:changed"));
  EXPECT_EQ(std::get<PermissionAnswer>(answers.try_recv().value()), (PermissionAnswer{id, terminal, false}));
  EXPECT_FALSE(editor().deny_permission_always(request));
  restart();
  EXPECT_EQ(decision(terminal), "denied");
}

TEST_F(PermissionsTest, AChangeWithdrawsOnlyWhatItConcerns) {
  const std::string app = authorize_app(*hub);
  const AgentCaller answered{app, hub->agent_sessions().open_agent_session(app)};
  const AgentCaller waiting{app, hub->agent_sessions().open_agent_session(app)};
  hub->permissions().permits_agent_about(answered, terminal);
  editor().respond_permission(newest_prompt().request_id, true);
  EXPECT_TRUE(hub->permissions().permits_agent_about(answered, terminal));
  EXPECT_FALSE(hub->permissions().permits_agent_about(waiting, terminal));
  editor().respond_permission(ask(terminal).request_id, true);
  grant_an_hour(record_audio);

  must(editor().set_permission_setting(PrincipalRef::agent(app), terminal, Setting::ask));
  EXPECT_EQ(hub->permissions().resolve_agent_permission(answered, terminal), EffectivePermission::ask);
  EXPECT_EQ(hub->prompts().open_prompts().size(), 0);
  must(editor().set_permission_setting(PrincipalRef::device("other"), terminal, Setting::deny));
  must(editor().set_global_permission(PrincipalKind::agent, record_audio, Global::deny));
  EXPECT_EQ(decision(terminal), "allowed");

  must(editor().set_global_permission(PrincipalKind::device, terminal, Global::ask));
  EXPECT_EQ(decision(terminal), "ask");
  EXPECT_EQ(decision(record_audio), "allowed");
  must(editor().set_global_permission(PrincipalKind::device, record_audio, Global::ask));
  EXPECT_EQ(decision(record_audio), "ask");
}

TEST_F(PermissionsTest, AMonitorGoesWithItsPermission) {
  above->monitors.exchange({id, "other"});
  must(editor().set_permission_setting(device, virtual_monitor, Setting::ask));
  EXPECT_THAT(above->monitors.copy(), ElementsAre("other"));
}

TEST_F(PermissionsTest, ClosingTheWindowRefusesEveryPrompt) {
  const CapturedLog log;
  hub->revocation().deny_all_pending();
  EXPECT_EQ(log.text(), "");
  ask(terminal);
  hub->revocation().deny_all_pending();
  EXPECT_EQ(decision(terminal), "denied");
  EXPECT_THAT(log.text(), HasSubstr("connections=0 agent_sessions=0 capabilities=1"));
  EXPECT_EQ(ask(terminal).times_asked, 1);
}

TEST_F(PermissionsTest, ARefusedWriteChangesNothingAndAlwaysBecomesASessionYes) {
  const std::string request = ask(terminal).request_id;
  events->take();
  refuse("INSERT ON principal_permissions");
  EXPECT_THAT(error_of(editor().set_permission_setting(device, terminal, Setting::deny)), HasSubstr("disk trouble"));
  EXPECT_THAT(events->take(), IsEmpty());

  EXPECT_TRUE(editor().respond_permission(request, true, PermissionGrant::always));
  EXPECT_EQ(decision(terminal), "allowed");
  EXPECT_EQ(row(terminal).setting, Setting::inherit);
}

TEST_F(PermissionsTest, AGrantThatCannotBeDeletedEndsAnywayAndIsReported) {
  grant_an_hour(terminal);
  refuse("DELETE ON permission_grants");
  EXPECT_THAT(error_of(editor().end_permission_grant(device, terminal)), HasSubstr("disk trouble"));
  EXPECT_EQ(decision(terminal), "ask");
  EXPECT_EQ(hub->grants().permission_grants().size(), 0);

  stop_refusing();
  must(editor().end_permission_grant(device, terminal));
  restart();
  EXPECT_EQ(decision(terminal), "ask");
}

TEST_F(PermissionsTest, ADamagedRowCostsOnlyItself) {
  sql("INSERT INTO principal_permissions VALUES ('device', 'a', 'input', x'ff'), ('device', 'b', 'future', 'deny');"
      "INSERT INTO global_permissions VALUES ('agent', 'input', x'ff');"
      "INSERT INTO permission_grants VALUES ('device', 'a', 'terminal', 'soon')");
  must(editor().set_permission_setting(device, input, Setting::deny));
  must(editor().set_global_permission(PrincipalKind::device, drawing, Global::deny));
  grant_an_hour(terminal);

  const CapturedLog log;
  restart();
  EXPECT_THAT(log.text(), HasSubstr("skipping an unreadable row"));
  EXPECT_THAT((std::array{decision(input), decision(drawing), decision(terminal), decision(audio)}),
              ElementsAre("denied", "denied", "allowed", "allowed"));
  EXPECT_EQ(count_rows("principal_permissions"), 3);
}

TEST_F(PermissionsTest, AnUnreadableTablePermitsNothingUntilTheOperatorDoes) {
  for (const std::string table : {"principal_permissions", "global_permissions"}) {
    SCOPED_TRACE(table);
    sql("ALTER TABLE " + table + " RENAME COLUMN state TO lost");
    restart();
    EXPECT_EQ(decision(input), "denied");
    EXPECT_TRUE(hub->permissions().connect_barred(id));

    sql("ALTER TABLE " + table + " RENAME COLUMN lost TO state");
    must(editor().set_permission_setting(device, input, Setting::inherit));
    must(editor().set_global_permission(PrincipalKind::device, input, Global::allow));
    EXPECT_EQ(decision(input), "allowed");
  }
}

TEST_F(PermissionsTest, ViewsListTheExceptionsOfKnownPrincipals) {
  const std::string app = authorize_app(*hub, "Agent");
  must(editor().set_permission_setting(device, input, Setting::deny));
  must(editor().set_permission_setting(device, audio, Setting::allow));
  must(editor().set_permission_setting(PrincipalRef::agent(app), input, Setting::ask));
  must(editor().set_permission_setting(PrincipalRef::device("gone"), input, Setting::deny));

  std::vector<std::string> listed;
  for (const auto& exception : hub->permission_views().permission_exceptions()) {
    listed.push_back(fmt::format("{} {}", exception.name, name_of(exception.resource)));
  }
  EXPECT_THAT(listed, ElementsAre("Agent input", "Pad audio", "Pad input"));
  EXPECT_EQ(json::write(hub->permission_views().global_permissions(PrincipalKind::device).resources[index_of(input)]),
            R"({"resource":"input","label":"Remote input","setting":"allow","hostSwitch":true,"unavailable":null,)"
            R"("effective":"allowed","reason":"Allowed — from the default","exceptions":1})");
  EXPECT_EQ(json::write(row(input)),
            R"({"resource":"input","label":"Remote input","setting":"deny","hostSwitch":true,"global":"allow",)"
            R"("unavailable":null,"effective":"denied","reason":"Never — turned off for this one"})");
}

}  // namespace
}  // namespace velnor::hub
