#include "app/hud.hpp"

#include "app/log.hpp"
#include "commands/hud.hpp"
#include "hub/events.hpp"
#include "platform/linux/screen_services.hpp"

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
  if (auto pointer = platform::open_pointer_probe()) {
    pointer_ = *std::move(pointer);
    cursor_.emplace(panels_.state(), *pointer_,
                    [&shell](std::string_view label, std::string_view event, const json::Raw& payload) {
                      shell.send_to(label, event, payload);
                    });
  } else {
    kLog.warn("hud-shell: the pointer can't be read, so the panels get no pointer reports: {}", pointer.error());
  }
  panels_.set_hooks({
      .drawing_posture = [&drawing] { return std::optional<int>(std::to_underlying(drawing.state().posture())); },
      .layout_changed =
          [this, &interface] {
            captures_hud_.push_state();
            interface.tray().refresh();
          },
      .window_made =
          [this] {
            if (cursor_) cursor_->start();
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
