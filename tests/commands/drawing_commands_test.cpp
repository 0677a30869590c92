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

/// Counts what brings the captures panel up to date.
struct PanelPushes final : hub::Huds {
  void push_state() override { ++count; }
  std::atomic<int> count = 0;
};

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
  PanelPushes pushes_;
  Subscription pushing_ = hub_.ports().huds.connect(pushes_);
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
  // A report that changes nothing still brings the captures panel up to date, and announces nothing.
  EXPECT_EQ(pushes_.count, 1);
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

TEST_F(DrawingCommands, AnAttachHintIsKeptUntilThePageClearsIt) {
  const std::string hint = R"({"rect":{"x":1.5,"y":2.5,"w":30.5,"h":40.5},"rungs":[{"name":"Screen","kind":"screen"},)"
                           R"({"name":"Editor — Save","kind":"element","role":"Button"}],"index":1,"phase":"hover"})";
  EXPECT_TRUE(call("overlay_attach_hint", R"({"source":"window:4"})").is_null());
  EXPECT_EQ(testing::call(table_, "set_attach_hint", R"({"source":"window:4","hint":)" + hint + "}"), "null");
  EXPECT_EQ(call("overlay_attach_hint", R"({"source":"window:4"})"), parse_json(hint));
  EXPECT_TRUE(call("overlay_attach_hint", R"({"source":"window:5"})").is_null());

  // Members that may be missing are written only when set, and in the record's own order.
  call("set_attach_hint", R"({"source":"window:4","hint":{"phase":"selection","index":0,"rungs":[],"start":"Save",)"
                          R"("startRect":{"h":4,"w":3,"y":2,"x":1},"rect":{"x":0,"y":0,"w":1,"h":1},"extra":7}})");
  EXPECT_EQ(
      testing::call(table_, "overlay_attach_hint", R"({"source":"window:4"})"),
      R"({"rect":{"x":0.0,"y":0.0,"w":1.0,"h":1.0},"startRect":{"x":1.0,"y":2.0,"w":3.0,"h":4.0},"rungs":[],"index":0,)"
      R"("phase":"selection","start":"Save"})");

  call("set_attach_hint", R"({"source":"window:4","hint":null})");
  EXPECT_TRUE(call("overlay_attach_hint", R"({"source":"window:4"})").is_null());
}

TEST_F(DrawingCommands, AMalformedAttachHintIsRefusedAndTheStoredOneStays) {
  call("set_attach_hint",
       R"({"source":"s","hint":{"rect":{"x":0,"y":0,"w":1,"h":1},"rungs":[],"index":0,"phase":"hover"}})");
  const json::Value kept = call("overlay_attach_hint", R"({"source":"s"})");
  ASSERT_FALSE(kept.is_null());

  constexpr std::string_view kPrefix = "error: invalid args `hint` for command `set_attach_hint`: ";
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"rungs":[],"index":0,"phase":"hover"})", "missing field `rect`"},
      {R"({"rect":{"x":0,"y":0,"w":1,"h":1},"rungs":[],"index":0})", "missing field `phase`"},
      {R"({"rect":{"x":0,"y":0,"w":1},"rungs":[],"index":0,"phase":"hover"})", "field `rect`: missing field `h`"},
      {R"({"rect":{"x":0,"y":0,"w":1,"h":1},"rungs":[{"kind":"window"}],"index":0,"phase":"hover"})",
       "field `rungs`: missing field `name`"},
      {R"("hover")", "invalid type: a string, expected struct AttachHintPayload"},
      {R"({"rect":7,"rungs":[],"index":0,"phase":"hover"})",
       "field `rect`: invalid type: an integer, expected struct RectPayload"},
      {R"({"rect":{"x":0,"y":0,"w":1,"h":1},"rungs":[true],"index":0,"phase":"hover"})",
       "field `rungs`: invalid type: a boolean, expected struct AttachRungPayload"},
      {R"({"rect":{"x":0,"y":0,"w":1,"h":1},"rungs":[],"index":-1,"phase":"hover"})", "field `index`: invalid value"},
      {R"({"rect":{"x":0,"y":0,"w":1,"h":1},"rungs":[],"index":0,"phase":"hover","phase":"selection"})",
       "duplicate field `phase`"},
      {R"({"rect":{"x":0,"x":5,"y":0,"w":1,"h":1},"rungs":[],"index":0,"phase":"hover"})",
       "field `rect`: duplicate field `x`"},
  };
  for (const auto& [hint, error] : cases) {
    EXPECT_THAT(testing::call(table_, "set_attach_hint", R"({"source":"s","hint":)" + std::string(hint) + "}"),
                ::testing::StartsWith(std::string(kPrefix) + std::string(error)))
        << hint;
  }
  EXPECT_EQ(call("overlay_attach_hint", R"({"source":"s"})"), kept);
}

}  // namespace
}  // namespace velnor::commands
