#include "app/hud.hpp"

#include "app/log.hpp"
#include "commands/capture_window.hpp"
#include "commands/hud.hpp"
#include "hub/events.hpp"
#include "platform/linux/screen_services.hpp"
#include "shell/appmenu.hpp"

namespace velnor::app {

namespace {

/// What the captures panel shows of the host besides the library.
constexpr std::string_view kShownEvents[] = {"drawing:changed", "recording:changed", "watchers:changed",
                                             "view:changed"};

}  // namespace

namespace {

shell::capture_window::Hooks capture_window_hooks(Drawing& drawing, OperatorInterface& interface,
                                                  capture::Geometry geometry, const shell::hud::Panels& panels) {
  return {
      .lower_overlays =
          [&drawing](bool lowered) { drawing.overlays().set_lowered(drawing::lowered::capture_window, lowered); },
      .editor_open = [&drawing](bool open) { drawing.set_capture_editor_open(open); },
      .settings_visible = [&interface] { return interface.settings().visible(); },
      .screens =
          [geometry] {
            std::vector<Rect> screens;
            for (const auto& display : geometry.displays().list()) screens.push_back(display.bounds);
            return screens;
          },
      .home_screen = [geometry, &panels]() -> std::optional<Rect> {
        const auto fitted = panels.state().current_display(shell::hud::kCapturesPanel);
        if (fitted && fitted->display) {
          if (auto rect = geometry.display_rect(*fitted->display)) return rect;
        }
        for (const auto& display : geometry.displays().list()) {
          if (display.main) return display.bounds;
        }
        return std::nullopt;
      },
      .active_window = [geometry] { return geometry.windows().active(); },
      .activate_window = [geometry](platform::WindowNumber window) { geometry.windows().activate(window); },
  };
}

}  // namespace

Huds::Huds(Core& core, Clock& clock, platform::Shell& shell, capture::ScreenServices& screen, const Captures& captures,
           Drawing& drawing, OperatorInterface& interface)
    : panels_(&shell, clock, shell::hud::HudShell::load(core.folders.data), screen.geometry(), core.hub.settings()),
      captures_hud_(&shell, panels_, captures.store(), core.hub, drawing.state()),
      links_(&shell, panels_),
      capture_window_(&shell, core.folders.data, capture_window_hooks(drawing, interface, screen.geometry(), panels_)) {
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
  commands::add_capture_window_commands(core.commands, capture_window_);
  shell.serve_media(captures.store().root());
  // Made once there is something to open, so that a host without captures doesn't pay for the window.
  captures_hud_.set_on_shown([this] { capture_window_.warm(); });
  interface.settings().set_keeps_dock([this] { return capture_window_.is_open(); });
  shell::install_menu_bar(shell, [this] { return capture_window_.take_quit_chord(); });
  core.commands.add("captures_get_state", [this] { return captures_hud_.state(); });
  core.commands.add("deeplink_take_pending", [this] { return links_.take_pending(); });
  following_events_ = core.hub.events().listen([this](std::string_view name, std::string_view) {
    if (std::ranges::find(kShownEvents, name) != std::end(kShownEvents)) captures_hud_.push_state();
  });
  pushing_ = core.hub.ports().huds.connect(*this);
}

}  // namespace velnor::app
