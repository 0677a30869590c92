#include "shell/captures_hud.hpp"

#include "drawing/overlays.hpp"
#include "hub/ports.hpp"
#include "hub/settings/switches.hpp"

namespace velnor::shell::hud {

namespace {

/// The whole capture, shown and not opened.
struct Arrival {
  std::string capture_id;
  std::optional<Rect> region;
  bool edit = false;
  JSON_FIELDS(capture_id, (region, or_null), edit)
};

}  // namespace

bool captures_panel_wanted(const CapturesState& state, const std::optional<HudLayout>& layout) {
  return !state.captures.empty() && !(layout && layout->hidden);
}

CapturesState CapturesHud::state() const {
  return state_with(store_.list_captures().value_or(std::vector<captures::Capture>{}));
}

CapturesState CapturesHud::state_with(std::vector<captures::Capture> live) const {
  // The panel names the agent that a capture sent from it reaches.
  auto follower = hub_.ports().watchers.call(&hub::WatcherRoster::follower_name);
  return {
      .drawing_present = drawing_.drawing_present(),
      .drawing_enabled = hub_.switches().is_drawing_enabled(),
      .captures = std::move(live),
      .watcher = follower ? std::move(*follower) : std::nullopt,
  };
}

void CapturesHud::push_state() {
  if (!shell_) return;
  const std::uint64_t number = sent_.ticket();
  push_state(number, store_.list_captures().value_or(std::vector<captures::Capture>{}));
}

void CapturesHud::push_state(std::uint64_t number, std::vector<captures::Capture> live) {
  if (!shell_) return;
  // Built with no lock held: naming the watcher may announce that a poll session went idle, whose listener pushes
  // again from this thread.
  const CapturesState document = state_with(std::move(live));
  // Each document is the whole library for the page to read and lay out again, and pushes often change nothing.
  sent_.offer(
      number,
      PanelState{captures_panel_wanted(document, panels_.state().layout(kCapturesPanel)), json::to_raw(document).text},
      [&](PanelState state) {
        shell_->post([this, wanted = state.first, payload = json::Raw{std::move(state.second)}] {
          if (panels_.show_state(kCapturesPanel, wanted, "captures:state", payload) && wanted && on_shown_) {
            on_shown_();
          }
        });
      });
}

void CapturesHud::announce(const std::string& capture_id) {
  if (shell_) shell_->send_to(kCapturesPanel, "captures:capture", json::to_raw(Arrival{.capture_id = capture_id}));
}

}  // namespace velnor::shell::hud
