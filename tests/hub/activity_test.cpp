#include "hub/activity.hpp"

#include "hub/fixture.hpp"
#include "hub/focus.hpp"
#include "hub/settings/switches.hpp"

namespace velnor::hub {
namespace {

TEST(Activity, IsSummedUpInOneLineAndOneLevel) {
  const ActiveTerminal shell{};
  const ActiveTerminal command{.command = "ls"};
  const std::tuple<Activity, std::string_view, Pulse> cases[] = {
      {{.terminals = {shell}}, "1 shell", Pulse::presence},
      {{.ink = {"a"}}, "1 drawing on screen", Pulse::presence},
      {{.terminals = {command}}, "1 command", Pulse::work},
      {{.viewing = "a"}, "screen shared", Pulse::work},
      {{.drawing = true}, "drawing", Pulse::work},
      {{.poll_sessions = {PollSessionInfo{}}}, "1 watcher", Pulse::presence},
      {{.watchers = {WatcherInfo{}}, .poll_sessions = {PollSessionInfo{}}}, "2 watchers", Pulse::presence},
      {{.devices = {{}, {}},
        .agent_clients = {AgentClientSession{}},
        .agent_sessions = {{}, {}},
        .watchers = {WatcherInfo{}},
        .terminals = {shell, command, shell},
        .virtual_monitors = {ActiveMonitor{}},
        .viewing = "a",
        .recording = ActiveRecording{.paused = true},
        .drawing = true,
        .ink = {"a", "b"}},
       "recording (paused), screen shared, 2 drawings on screen, 1 command, 2 devices, 1 agent client, 2 apps, "
       "2 shells, 1 watcher, 1 extra display",
       Pulse::recording},
  };
  for (const auto& [activity, summary, pulse] : cases) {
    EXPECT_EQ(activity.summary(), summary);
    EXPECT_EQ(activity.pulse(), pulse) << summary;
  }
  EXPECT_EQ(json::write(ActivityView(Activity{})),
            R"({"devices":[],"agentClients":[],"agentSessions":[],"watchers":[],"pollSessions":[],"terminals":[],)"
            R"("virtualMonitors":[],)"
            R"("viewing":null,"recording":null,"drawing":false,"ink":[],"summary":"no activity","pulse":"idle"})");
}

class DrawingActivityTest : public HubTest, DrawingActivity {
 protected:
  bool is_drawing() const override { return drawing; }
  std::vector<std::string> sources_showing_ink() const override { return ink; }

  bool drawing = false;
  std::vector<std::string> ink;
  Subscription connected = hub->ports().drawing.connect(*this);
};

TEST_F(DrawingActivityTest, TheOverviewTellsOfDrawingAndInk) {
  EXPECT_EQ(hub->activity().snapshot().summary(), "no activity");
  drawing = true;
  EXPECT_EQ(hub->activity().snapshot().pulse(), Pulse::work);
  ink = {"display:1"};
  const Activity now = hub->activity().snapshot();
  EXPECT_TRUE(now.drawing);
  EXPECT_EQ(now.ink, ink);
  EXPECT_EQ(now.summary(), "1 drawing on screen");
}

class FocusTest : public HubTest, FocusProbe {
 protected:
  FocusTest() { must(hub->switches().set_input_enabled(true)); }
  FocusInfo focused_text_field() override { return field; }

  FocusInfo field{true, Rect{10, 10, 100, 20}, 42};
  Broadcast<FocusInfo>::Receiver changes = hub->channels().focus.subscribe();
  Subscription connected = hub->ports().focus_probe.connect(*this);
};

TEST_F(FocusTest, OnlyRealChangesAreSent) {
  const auto sends = [&] { return hub->focus().poll(), changes.drain(); };
  EXPECT_TRUE(sends());
  field.frame->x += 1;
  EXPECT_FALSE(sends());
  EXPECT_EQ(hub->focus().focused_field(), field);
  field.frame->x += 0.5;
  EXPECT_TRUE(sends()) << "small steps add up";
  field.pid = 43;
  EXPECT_TRUE(sends());

  must(hub->switches().set_input_enabled(false));
  EXPECT_TRUE(sends());
  EXPECT_FALSE(sends());
  EXPECT_EQ(hub->focus().focused_field(), FocusInfo{});
}

TEST_F(FocusTest, TheWatcherLooksByItself) {
  hub->focus().start_focus_watcher();
  EXPECT_TRUE(eventually([&] { return changes.drain(); }));
}

}  // namespace
}  // namespace velnor::hub
