#include "base/base64.hpp"
#include "commands/agents.hpp"
#include "commands/devices.hpp"
#include "commands/permissions.hpp"
#include "commands/preferences.hpp"
#include "commands/reachability.hpp"
#include "commands/support/call.hpp"
#include "commands/switches.hpp"
#include "hub/agents/sessions.hpp"
#include "hub/identity.hpp"
#include "hub/support/test_hub.hpp"
#include "support/manual_clock.hpp"

namespace velnor::commands {
namespace {

using ::testing::HasSubstr;
using testing::must;
using testing::parse_json;

class Commands : public ::testing::Test {
 protected:
  Commands() {
    add_agent_commands(table, hub);
    add_device_commands(table, hub);
    add_permission_commands(table, hub);
    add_preference_commands(table, hub);
    add_reachability_commands(table, hub, PortBumped{36500, 36400});
    add_switch_commands(table, hub, [] { return true; });
  }

  std::string call(std::string name, std::string arguments = "{}") { return testing::call(table, name, arguments); }
  std::string call(std::string name, const char* key, const std::string& value) {
    return call(std::move(name), json::write(json::Value(json::Object{{key, value}})));
  }

  testing::ManualClock clock;
  testing::TestHub hub{clock, 36500};
  Table table;
};

TEST_F(Commands, EachSetterIsSeenByItsOwnGetter) {
  struct Case {
    const char *setter, *arguments, *getter, *before, *after;
  };
  const Case cases[] = {
      {"set_theme", R"({"theme":"light"})", "get_theme", R"("dark")", R"("light")"},
      {"set_code_theme", R"({"theme":"nord"})", "get_code_theme", R"("")", R"("nord")"},
      {"set_cursor_grid", R"({"on":false})", "get_cursor_grid", "true", "false"},
      {"set_attach_auto", R"({"on":true})", "get_attach_auto", "false", "true"},
      {"set_developer_mode", R"({"on":true})", "get_developer_mode", "false", "true"},
      {"set_capturable_windows", R"({"on":true})", "get_capturable_windows", "false", "true"},
      {"set_quality_preset", R"({"preset":"dataSaver"})", "get_quality_state", R"({"preset":"adaptive"})",
       R"({"preset":"dataSaver"})"},
      {"set_experiment_enabled", R"({"feature":"x","enabled":true})", "get_experiments", "[]", R"(["x"])"},
      {"set_cursor_capture", R"({"cursor":{"texture":"red","size":9}})", "get_cursor_capture",
       R"({"off":false,"texture":"captured","size":1.0,"opacity":1.0})",
       R"({"off":false,"texture":"red","size":4.0,"opacity":1.0})"},
      {"set_foreground_enabled", R"({"enabled":true})", "get_foreground_state", R"({"enabled":false})",
       R"({"enabled":true})"},
      {"set_input_enabled", R"({"enabled":true})", "get_input_enabled", "false", "true"},
  };
  for (const auto& [setter, arguments, getter, before, after] : cases) {
    EXPECT_EQ(call(getter), before) << getter;
    EXPECT_EQ(call(setter, arguments), "null") << setter;
    EXPECT_EQ(call(getter), after) << getter;
  }
}

TEST_F(Commands, TheFirstUnknownWordIsReportedAndNothingChanges) {
  struct Case {
    const char *name, *arguments, *error;
  };
  const Case cases[] = {
      {"set_principal_permission", R"({"kind":"Device","id":"a","resource":"x","setting":"x"})",
       R"(unknown principal kind "Device"; expected device or agent)"},
      {"set_principal_permission", R"({"kind":"agent","id":"a","resource":"\"é\\\t\u0007\u202e","setting":"x"})",
       R"(unknown permission resource "\"é\\\t\u{7}\u{202e}")"},
      {"set_principal_permission", R"({"kind":"agent","id":"a","resource":"input","setting":"never"})",
       R"(unknown permission setting "never")"},
      {"set_global_permission", R"({"kind":"device","resource":"input","setting":"inherit"})",
       R"(unknown global permission "inherit")"},
      {"set_global_role", R"({"kind":"device","role":"admin"})", R"(unknown permission role "admin")"},
      {"set_principal_role", R"({"kind":"device","id":"a","role":"custom"})",
       "`custom` is not a settable role; set the resources directly"},
  };
  testing::EventLog events(hub);
  for (const auto& [name, arguments, error] : cases) EXPECT_EQ(call(name, arguments), std::string("error: ") + error);
  EXPECT_THAT(events.take(), ::testing::IsEmpty());
}

TEST_F(Commands, APermissionChangeAnswersWithTheViewAfterIt) {
  EXPECT_EQ(parse_json(call("set_global_role", R"({"kind":"agent","role":"viewer"})"))["role"], "viewer");
  EXPECT_EQ(parse_json(call("get_global_permissions", R"({"kind":"device"})"))["role"], "full-control");
  const auto own = call("set_principal_permission", R"({"kind":"device","id":"a","resource":"input","setting":"ask"})");
  EXPECT_EQ(parse_json(own)["resources"][1]["setting"], "ask");
}

TEST_F(Commands, AgentCommandsTakeOnlyTheirOwnKindOfId) {
  const std::string app = testing::authorize_app(hub);
  const std::string session = hub.agent_sessions().open_agent_session(app);
  EXPECT_EQ(parse_json(call("get_activity"))["summary"], "1 app");

  EXPECT_EQ(call("revoke_agent_session", "clientId", session), "false");
  EXPECT_EQ(call("end_agent_session", "sessionId", session), "true");
  EXPECT_THAT(call("list_oauth_clients"), HasSubstr(app));
  EXPECT_EQ(call("revoke_oauth_client", "clientId", app), "true");
  EXPECT_EQ(call("list_oauth_clients"), "[]");
}

TEST_F(Commands, ThePairingLinkCarriesTheCodeAndTheHostsKey) {
  const json::Value view = parse_json(call("create_pairing_code", "interfaceId", "lo"));
  const std::string link = *view["qrUrl"].get_if<std::string>();
  const std::string_view start = "http://127.0.0.1:36500/#pair=";
  ASSERT_THAT(link, ::testing::StartsWith(std::string(start)));
  EXPECT_EQ(must(base64::decode_url(link.substr(start.size()))),
            fmt::format(R"({{"code":{},"hostId":"{}","hostName":"Test Host","hostPublicKey":"{}",)"
                        R"("url":"http://127.0.0.1:36500","v":1}})",
                        json::write(view["code"]), hub.identity().host_id(), hub.identity().public_key_text()));
  EXPECT_EQ(parse_json(call("get_selected_interface"))["id"], "lo");
  EXPECT_THAT(call("get_server_info"),
              HasSubstr(R"("portStatus":{"status":"bumped","sessionPort":36500,"defaultBase":36400})"));
}

TEST_F(Commands, WithNoInterfaceEnabledALinkFallsBackOnLocalhost) {
  const json::Value interfaces = parse_json(call("list_network_interfaces"));
  for (const json::Value& entry : *interfaces.get_if<json::Array>()) {
    call("set_interface_enabled", fmt::format(R"({{"id":{},"enabled":false}})", json::write(entry["id"])));
  }
  EXPECT_THAT(call("create_pairing_code"),
              HasSubstr(R"("url":"http://localhost:36500","interfaceId":"","cloudUrl":null)"));
  EXPECT_THAT(call("create_pairing_code", "interfaceId", "gone"),
              HasSubstr(R"("url":"http://localhost:36500","interfaceId":"gone")"));
  EXPECT_THAT(call("create_pairing_code", "interfaceId", "lo"), HasSubstr(R"("url":"http://127.0.0.1:36500")"));
  EXPECT_EQ(call("set_selected_interface", "id", "lo"), "null");
}

}  // namespace
}  // namespace velnor::commands
