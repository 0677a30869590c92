#include "app/hud.hpp"

#include "commands/hud.hpp"
#include "hub/events.hpp"

namespace velnor::app {

namespace {

/// What the captures panel shows of the host besides the library.
constexpr std::string_view kShownEvents[] = {"drawing:changed", "recording:changed", "watchers:changed",
                                             "view:changed"};

}  // namespace

Huds::Huds(Core& core, Clock& clock, platform::Shell& shell, capture::ScreenServices& screen, const Captures& captures,
           const Drawing& drawing, OperatorInterface& interface)
    : panels_(&shell, clock, shell::hud::HudShell::load(core.folders.data), screen.geometry(), core.hub.settings()),
      captures_hud_(&shell, panels_, captures.store(), core.hub, drawing.state()),
      links_(&shell, panels_) {
  panels_.set_hooks({
      .drawing_posture = [&drawing] { return std::optional<int>(std::to_underlying(drawing.state().posture())); },
      .layout_changed =
          [this, &interface] {
            captures_hud_.push_state();
            interface.tray().refresh();
          },
  });
  interface.tray().set_panels(&panels_);
  interface.tray().refresh();
  commands::add_hud_commands(core.commands, panels_);
  core.commands.add("captures_get_state", [this] { return captures_hud_.state(); });
  core.commands.add("deeplink_take_pending", [this] { return links_.take_pending(); });
  following_events_ = core.hub.events().listen([this](std::string_view name, std::string_view) {
    if (std::ranges::find(kShownEvents, name) != std::end(kShownEvents)) captures_hud_.push_state();
  });
  pushing_ = core.hub.ports().huds.connect(*this);
}

}  // namespace velnor::app
