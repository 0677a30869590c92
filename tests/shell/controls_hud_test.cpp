#include "shell/controls_hud.hpp"

#include "support/testing.hpp"

namespace velnor::shell::controls_hud {
namespace {

/// Counts what reaches the panel, and how often the webcam worker was brought in line.
class CountingSources final : public ControlSources {
 public:
  void reconcile_webcam() override { ++reconciled; }
  int reconciled = 0;
};

TEST(ControlsHud, SendsAStateOnlyWhenItChangedYetReconcilesTheWebcamEveryTime) {
  ControlsHudState now{.fallback_source = "display:1", .pointer = "laser", .drawing_panel = true};
  std::vector<std::pair<bool, std::string>> sent;
  ControlsHud controls([&] { return now; },
                       [&](bool wanted, json::Raw state) { sent.emplace_back(wanted, state.text); });
  CountingSources sources;
  controls.set_sources(&sources);

  controls.push_state();
  controls.push_state();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sources.reconciled, 2);
  EXPECT_TRUE(sent[0].first);
  EXPECT_TRUE(
      sent[0].second.starts_with(R"({"viewedSource":null,"fallbackSource":"display:1","drawingEnabled":false,)"))
      << sent[0].second;
  EXPECT_TRUE(sent[0].second.ends_with(
      R"("webcam":{"enabled":false,"deviceId":null,"corner":"bottom-right","size":0.22,"shape":"rounded","opacity":1.0},)"
      R"("recordingAudio":{"microphone":false,"systemAudio":false,"micDeviceId":null},"recordingKeys":{"enabled":false},)"
      R"("recordingArea":null,"recordingCropped":false,"scrolling":null})"))
      << sent[0].second;

  now.drawing_panel = false;
  now.pointer = "os";
  controls.push_state();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_FALSE(sent[1].first) << "nothing left to control";
}

TEST(ControlsHud, ThePanelIsWantedWhileSomethingCanBeControlled) {
  struct Case {
    std::string_view pointer;
    int posture;
    bool ink;
    bool wanted;
  };
  const Case cases[] = {
      {"laser", 0, false, true}, {"arrowhead", 0, false, true}, {"os", 0, true, false}, {"os", 1, false, false},
      {"os", 1, true, true},     {"os", 2, false, true},        {"os", 4, false, true},
  };
  for (const auto& [pointer, posture, ink, wanted] : cases) {
    EXPECT_EQ(drawing_panel_wanted(pointer, posture, ink), wanted) << pointer << " " << posture << " " << ink;
  }
  EXPECT_FALSE(panel_wanted({}));
  EXPECT_TRUE(panel_wanted({.recording = true}));
  EXPECT_TRUE(panel_wanted({.countdown = 0}));
  EXPECT_TRUE(panel_wanted({.scrolling = shots::scroll_shot::Progress{}}));
}

TEST(ControlsHud, ARecordingsCropShowsOnlyOnThePanelsOwnDisplay) {
  const Rect crop{10, 20, 300, 200};
  struct Case {
    std::optional<RecordingTarget> target;
    std::optional<std::string> panel_display;
    bool cropped;
    std::optional<Rect> area;
  };
  const Case cases[] = {
      {RecordingTarget{"display:2", crop}, "display:2", true, crop},
      {RecordingTarget{"display:2", crop}, "display:1", true, std::nullopt},
      {RecordingTarget{"display:2", crop}, std::nullopt, true, std::nullopt},
      {RecordingTarget{"display:2", std::nullopt}, "display:2", false, std::nullopt},
      {std::nullopt, "display:2", false, std::nullopt},
  };
  for (const auto& [target, panel, cropped, area] : cases) {
    ControlsHudState state;
    set_recording_area(state, target, panel);
    EXPECT_EQ(state.recording_cropped, cropped) << panel.value_or("never fitted");
    EXPECT_EQ(state.recording_area, area) << panel.value_or("never fitted");
  }
}

}  // namespace
}  // namespace velnor::shell::controls_hud
