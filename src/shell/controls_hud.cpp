#include "shell/controls_hud.hpp"

namespace velnor::shell::controls_hud {

bool drawing_panel_wanted(std::string_view pointer, int posture, bool any_ink) {
  return pointer != "os" || posture >= 2 || (posture == 1 && any_ink);
}

bool panel_wanted(const ControlsHudState& state) {
  return state.drawing_panel || state.recording || state.countdown || state.scrolling;
}

void set_recording_area(ControlsHudState& state, const std::optional<RecordingTarget>& target,
                        const std::optional<std::string>& panel_display) {
  state.recording_cropped = target && target->crop;
  state.recording_area =
      state.recording_cropped && panel_display && target->source == *panel_display ? target->crop : std::nullopt;
}

void ControlsHud::push_state() {
  sources_->reconcile_webcam();
  sent_.offer(
      [&] {
        const auto state = read_();
        return PanelState{panel_wanted(state), json::to_raw(state).text};
      },
      [&](PanelState state) { deliver_(state.first, json::Raw{std::move(state.second)}); });
}

}  // namespace velnor::shell::controls_hud
