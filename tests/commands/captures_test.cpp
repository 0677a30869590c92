#include "commands/captures.hpp"

#include "commands/support/call.hpp"
#include "hub/settings/settings.hpp"
#include "hub/support/test_hub.hpp"
#include "support/manual_clock.hpp"

namespace velnor::commands {
namespace {

using ::testing::HasSubstr;
using testing::parse_json;

class CaptureNaming : public ::testing::Test {
 protected:
  CaptureNaming() { add_capture_naming_commands(table, hub); }

  std::string call(std::string name, std::string arguments = "{}") { return testing::call(table, name, arguments); }

  testing::ManualClock clock;
  testing::TestHub hub{clock};
  Table table;
};

TEST_F(CaptureNaming, ListsTheTokensThatTheReadingSwitchAllows) {
  const json::Value off = parse_json(call("get_capture_naming"));
  EXPECT_EQ(off["describes"], json::Value(false));
  EXPECT_EQ(off["template"], json::Value("{app} — {window}"));
  EXPECT_EQ(
      json::write(off["presets"]),
      R"({"appAndWindow":"{app} — {window}","dateAndTime":"{kind} {date} at {time}","whatItsAbout":"{headline}"})");
  EXPECT_EQ(off["variables"].get_if<json::Array>()->size(), 7U);
  EXPECT_EQ(off["variables"][6]["name"], json::Value("shortid"));

  EXPECT_EQ(call("set_capture_reading", R"({"enabled": true})"), "null");
  const json::Value on = parse_json(call("get_capture_naming"));
  EXPECT_EQ(on["describes"], json::Value(true));
  EXPECT_EQ(on["variables"].get_if<json::Array>()->size(), 9U);
  EXPECT_EQ(on["variables"][8]["name"], json::Value("summary"));
  EXPECT_THAT(call("get_capture_naming"), HasSubstr(R"("describes":true,"presets")"));
}

TEST_F(CaptureNaming, StoresAnyTemplateAndAnnouncesIt) {
  testing::EventLog events(hub);
  EXPECT_EQ(call("set_capture_naming", R"({"template": ""})"), "null");
  EXPECT_EQ(hub.settings().capture_naming(), "");
  EXPECT_THAT(events.take(), ::testing::Contains(R"(capture-naming:changed {"template":""})"));
  EXPECT_THAT(call("set_capture_naming"), HasSubstr("error: "));
}

TEST_F(CaptureNaming, PreviewsOnSampleValuesWithoutStoring) {
  EXPECT_EQ(call("preview_capture_naming", R"({"template": "{app} — {window}", "windowTitle": "Captures"})"),
            R"("Velnor — Captures")");
  EXPECT_EQ(call("preview_capture_naming", R"({"template": "{app} — {window}", "windowTitle": null})"), R"("Velnor")");
  EXPECT_EQ(call("preview_capture_naming", R"({"template": "{headline}"})"), "null");
  EXPECT_EQ(call("preview_capture_naming", R"({"template": "{kind} {shortid}"})"), R"("Screenshot skarun")");
  EXPECT_EQ(call("set_capture_reading", R"({"enabled": true})"), "null");
  EXPECT_EQ(call("preview_capture_naming", R"({"template": "{headline}"})"), R"("Velnor capture settings")");
  EXPECT_EQ(hub.settings().capture_naming(), "{app} — {window}");
}

TEST_F(CaptureNaming, TellsThatNoModelDescribesCapturesOnThisSystem) {
  const std::string off =
      R"({"acceptsImages":false,"availability":"noFramework","enabled":false,"engine":"apple-foundation-models",)"
      R"("offered":true,"reading":false})";
  EXPECT_EQ(call("get_insight_state"), off);
  EXPECT_EQ(call("set_capture_reading", R"({"enabled": true})"), "null");
  const json::Value on = parse_json(call("get_insight_state"));
  EXPECT_EQ(on["enabled"], json::Value(true));
  EXPECT_EQ(on["reading"], json::Value(true));
}

}  // namespace
}  // namespace velnor::commands
