#include "capture/support/fake_desktop.hpp"
#include "commands/drawing.hpp"
#include "commands/support/call.hpp"
#include "hub/settings/switches.hpp"
#include "hub/support/test_hub.hpp"
#include "support/manual_clock.hpp"

namespace velnor::commands {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::parse_json;

/// The overlay pages' commands, without windows.
class DrawingCommands : public ::testing::Test {
 protected:
  DrawingCommands() { add_drawing_commands(table_, hub_, state_, logs_, overlays_); }

  json::Value call(std::string name, std::string_view arguments = "{}") {
    return parse_json(testing::call(table_, std::move(name), std::string(arguments)));
  }

  testing::ManualClock clock_;
  testing::TestHub hub_{clock_};
  testing::FakeDisplays displays_;
  testing::FakeWindows windows_;
  testing::FakeCaptureBackend backend_;
  drawing::DrawingState state_;
  drawing::DrawLogs logs_{clock_, state_};
  drawing::Overlays overlays_{nullptr, hub_, {displays_, windows_}, backend_, state_, logs_};
  Table table_;
};

TEST_F(DrawingCommands, ThePagesOwnInkIsLoggedAndCaughtUpOn) {
  EXPECT_TRUE(call("draw_emit_ops", R"({"source":"display:1","ops":{"kind":"add"}})").is_null());
  EXPECT_FALSE(logs_.draw_log_stamp("display:1"));
  call("draw_emit_ops", R"({"source":"display:1","ops":[{"n":0},{"n":1},{"n":2}]})");
  const std::string epoch = std::to_string(logs_.draw_log_stamp("display:1")->epoch);

  EXPECT_EQ(call("overlay_draw_sync", R"({"source":"display:1","epoch":)" + epoch + R"(,"have":1})"),
            parse_json(R"({"epoch":)" + epoch + R"(,"base":1,"ops":[{"n":1},{"n":2}]})"));
  EXPECT_EQ(call("overlay_draw_sync", R"({"source":"display:1","epoch":null,"have":3})")["base"], 0);
  EXPECT_EQ(call("overlay_draw_sync", R"({"source":"display:2","have":0})")["ops"], parse_json("[]"));
}

TEST_F(DrawingCommands, ReportsAreStoredAndAChangeOfContentIsAnnounced) {
  testing::EventLog events(hub_);
  call("report_next_counter", R"({"source":"display:2","n":5})");
  call("report_draw_availability", R"({"source":"display:2","canUndo":true,"canRedo":false,"isEmpty":false})");
  call("report_draw_orphans", R"({"source":"display:2","count":2,"shown":true,"covered":1})");
  call("report_selection_style", R"({"source":"display:2","style":{"color":"#0f0"}})");
  EXPECT_EQ(state_.next_counter("display:2"), 5u);
  EXPECT_TRUE(state_.draw_can_undo("display:2"));
  EXPECT_EQ(state_.draw_orphans("display:2"), (drawing::Orphans{2, true, 1}));
  EXPECT_EQ(state_.selection_style("display:2"), parse_json(R"({"color":"#0f0"})"));
  call("report_selection_style", R"({"source":"display:2","style":null})");
  EXPECT_EQ(state_.selection_style("display:2"), std::nullopt);

  call("captures_report_drawing", R"({"source":"display:2","present":true})");
  call("captures_report_drawing", R"({"source":"display:2","present":true})");
  call("captures_report_drawing", R"({"source":"display:2","present":false})");
  EXPECT_THAT(events.take(),
              ElementsAre(R"(drawing:changed {"enabled":false})", R"(drawing:changed {"enabled":false})"));
  EXPECT_THAT(state_.sources_showing_ink(), IsEmpty());
}

TEST_F(DrawingCommands, TextEditingAndTheSwitchAnswerWhatAPageAsksAtStart) {
  EXPECT_EQ(call("host_is_drawing"), false);
  EXPECT_EQ(call("draw_tool"), "none");
  EXPECT_EQ(call("overlay_pointer_state"), parse_json(R"({"pointer":"os","style":null})"));
  EXPECT_EQ(call("overlay_clip", R"({"source":"window:4"})"), parse_json(R"({"rects":null})"));
  EXPECT_TRUE(call("overlay_record_outline").is_null());

  state_.start_session();
  call("set_overlay_text_editing", R"({"on":true})");
  EXPECT_EQ(state_.posture(), drawing::Posture::text_editing);
  EXPECT_EQ(call("host_is_drawing"), true);
  EXPECT_EQ(call("draw_tool"), "pen");

  call("set_drawing_enabled", R"({"enabled":true})");
  EXPECT_TRUE(hub_.switches().is_drawing_enabled());
}

}  // namespace
}  // namespace velnor::commands
