#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "captures/store.hpp"
#include "hub/hub.hpp"
#include "shell/changed_only.hpp"
#include "shell/hud_panels.hpp"

namespace velnor::drawing {
class Overlays;
}  // namespace velnor::drawing

namespace velnor::shell::hud {

/// What the captures panel shows.
struct CapturesState {
  bool drawing_present = false;
  bool drawing_enabled = false;
  /// Newest first, archived ones left out.
  std::vector<captures::Capture> captures;
  /// The agent that watches the host.
  std::optional<std::string> watcher;
  JSON_FIELDS(drawing_present, drawing_enabled, captures, (watcher, or_null))
};

/// The panel is there while the library holds captures, unless the operator hid it.
bool captures_panel_wanted(const CapturesState& state, const std::optional<HudLayout>& layout);

/// The captures panel: its document, kept in step with the library and the drawing state.
class CapturesHud {
 public:
  CapturesHud(platform::Shell* shell, Panels& panels, const captures::CaptureStore& store, hub::Hub hub,
              const drawing::Overlays& drawing)
      : shell_(shell), panels_(panels), store_(store), hub_(std::move(hub)), drawing_(drawing) {}

  /// Main thread, each time a push shows the panel.
  void set_on_shown(std::function<void()> shown) { on_shown_ = std::move(shown); }

  /// The library's listing failing reads as an empty library.
  CapturesState state() const;
  /// Any thread: sends the whole document of this moment, and shows or hides the panel by it. Sends nothing when that
  /// is what was last sent.
  void push_state();
  /// Numbers a push whose captures the caller is about to list: take it before listing them.
  std::uint64_t push_ticket() { return sent_.ticket(); }
  /// The same, with the live captures that the caller listed after taking `number`, so that the library is read once.
  /// A push whose listing began later wins over this one.
  void push_state(std::uint64_t number, std::vector<captures::Capture> live);
  /// Any thread: the panel shows the new capture arrive.
  void announce(const std::string& capture_id);

 private:
  CapturesState state_with(std::vector<captures::Capture> live) const;

  platform::Shell* shell_;
  Panels& panels_;
  const captures::CaptureStore& store_;
  hub::Hub hub_;
  const drawing::Overlays& drawing_;
  std::function<void()> on_shown_;
  ChangedOnly sent_;
};

}  // namespace velnor::shell::hud
