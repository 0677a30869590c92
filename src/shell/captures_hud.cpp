#include "shell/captures_hud.hpp"

#include "hub/settings/switches.hpp"

namespace velnor::shell::hud {

bool captures_panel_wanted(const CapturesState& state, const std::optional<HudLayout>& layout) {
  return !state.captures.empty() && !(layout && layout->hidden);
}

CapturesState CapturesHud::state() const {
  return {
      .drawing_present = !drawing_.sources_showing_ink().empty(),
      .drawing_enabled = hub_.switches().is_drawing_enabled(),
      .captures = store_.list_captures().value_or(std::vector<captures::Capture>{}),
  };
}

void CapturesHud::push_state() {
  if (!shell_) return;
  auto document = state();
  const bool wanted = captures_panel_wanted(document, panels_.state().layout(kCapturesPanel));
  shell_->post([this, wanted, payload = json::to_raw(document)] {
    // A web view costs tens of megabytes: a panel that was never wanted is not made.
    if (!wanted && !panels_.find(kCapturesPanel)) return;
    if (!panels_.ensure_window(kCapturesPanel)) return;
    panels_.set_visible(kCapturesPanel, wanted);
    shell_->send_to(kCapturesPanel, "captures:state", payload);
    if (wanted && on_shown_) on_shown_();
  });
}

}  // namespace velnor::shell::hud
