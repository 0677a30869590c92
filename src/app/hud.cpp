#include "app/hud.hpp"

#include <cmath>

#include "app/log.hpp"
#include "capture/source_id.hpp"
#include "commands/capture_window.hpp"
#include "commands/hud.hpp"
#include "hub/channels.hpp"
#include "hub/devices/connections.hpp"
#include "hub/events.hpp"
#include "hub/settings/switches.hpp"
#include "platform/linux/screen_services.hpp"
#include "shell/capture_item.hpp"

namespace velnor::app {

namespace {

/// What the captures panel shows of the host besides the library, and the naming, which retitles the library.
constexpr std::string_view kShownEvents[] = {"drawing:changed", "recording:changed", "watchers:changed", "view:changed",
                                             "capture-naming:changed"};
/// What the controls panel shows of the host that is announced.
constexpr std::string_view kControlsEvents[] = {"view:changed", "drawing:changed", "recording:changed"};

}  // namespace

namespace {

shell::capture_window::Hooks capture_window_hooks(Drawing& drawing, OperatorInterface& interface,
                                                  capture::Geometry geometry, shell::hud::Panels& panels) {
  return {
      .lower_overlays =
          [&drawing, &panels](bool lowered) {
            drawing.overlays().set_lowered(drawing::lowered::capture_window, lowered);
            panels.set_lowered(lowered);
          },
      .editor_open = [&drawing](bool open) { drawing.set_capture_editor_open(open); },
      .editor_menu = [&interface](bool image) { interface.menu().set_editor(image); },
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
      .panel_box = [&panels] { return panels.panel_box(shell::hud::kCapturesPanel); },
      .active_window = [geometry] { return geometry.windows().active(); },
      .activate_window = [geometry](platform::WindowNumber window) { geometry.windows().activate(window); },
  };
}

shell::controls_hud::ControlsHudState controls_state(const hub::Hub& hub, Drawing& drawing,
                                                     const shell::hud::Panels& panels,
                                                     const shell::controls_hud::ControlSources& sources,
                                                     std::optional<shots::scroll_shot::Progress> scrolling) {
  using namespace shell::controls_hud;
  const drawing::DrawingState& state = drawing.state();
  const std::string display = drawing.overlays().current_drawing_display();
  const int posture = std::to_underlying(state.posture());
  const std::string pointer(name_of(state.pointer_kind()));
  const bool any_ink = drawing.logs().draw_any_ink();
  const drawing::Orphans orphans = state.draw_orphans(display);
  const std::string main_display = drawing.overlays().main_display();
  const auto timelapse = sources.timelapse();
  ControlsHudState controls{
      .viewed_source = hub.connections().viewed_display(),
      .fallback_source = main_display,
      .drawing_enabled = hub.switches().is_drawing_enabled(),
      .recording = sources.is_recording(),
      .countdown = sources.countdown(),
      .timelapse = timelapse && std::isfinite(*timelapse) ? timelapse : std::nullopt,
      .host_drawing = posture >= 2,
      .tool = state.tool(),
      .pointer = pointer,
      .drawing_panel = drawing_panel_wanted(pointer, posture, any_ink),
      .next_counter = state.next_counter(display),
      .selection_style = state.selection_style(display),
      .can_undo = state.draw_can_undo(display),
      .can_redo = state.draw_can_redo(display),
      .is_empty = state.draw_is_empty(display),
      .has_ink = any_ink,
      .orphans = orphans.count,
      .orphans_shown = orphans.shown,
      .covered_marks = orphans.covered,
      .capture_editor_open = state.capture_editor_open(),
      .webcam = sources.webcam(),
      .recording_audio = sources.recording_audio(),
      .recording_keys = {sources.recording_keys()},
      .scrolling = std::move(scrolling),
  };
  // The panel's own display; one fitted to the primary monitor by fallback is on the main display.
  const auto fitted = panels.state().current_display(shell::hud::kControlsPanel);
  const auto panel_display = fitted ? std::optional(fitted->display.value_or(main_display)) : std::nullopt;
  set_recording_area(controls, sources.recording_target(), panel_display);
  return controls;
}

}  // namespace

Huds::Huds(Core& core, Clock& clock, platform::Shell& shell, capture::ScreenServices& screen, const Captures& captures,
           Drawing& drawing, OperatorInterface& interface)
    : panels_(&shell, clock, shell::hud::HudShell::load(core.folders.data), screen.geometry(), core.hub.settings()),
      captures_hud_(&shell, panels_, captures.store(), core.hub, drawing.overlays()),
      links_(&shell, panels_),
      capture_window_(&shell, core.folders.data, capture_window_hooks(drawing, interface, screen.geometry(), panels_)),
      controls_(
          [this, &hub = core.hub, &drawing] {
            return controls_state(hub, drawing, panels_, controls_.sources(), controls_.scrolling());
          },
          [this, &shell](bool wanted, json::Raw state) {
            shell.post([this, wanted, state = std::move(state)] {
              panels_.show_state(shell::hud::kControlsPanel, wanted, "controls-hud:state", state);
            });
          }),
      shell_(shell),
      store_(captures.store()),
      displays_(core.hub.channels().displays_changed.subscribe([this] { panels_.refit_visible(); })) {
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
            controls_.push_state();
            captures_hud_.push_state();
            interface.tray().refresh();
          },
      .window_made =
          [this] {
            if (cursor_) cursor_->start();
          },
      .active_display = [&drawing] { return drawing.state().active_display(); },
  });
  interface.tray().set_panels(&panels_);
  interface.tray().refresh();
  commands::add_hud_commands(core.commands, panels_);
  commands::add_capture_window_commands(core.commands, capture_window_, interface.menu());
  shell.serve_media(captures.store().root());
  // Made once there is something to open, so that a host without captures doesn't pay for the window.
  captures_hud_.set_on_shown([this] { capture_window_.warm(); });
  interface.settings().set_keeps_dock([this] { return capture_window_.is_open(); });
  interface.menu().set_hooks({
      .take_quit_chord = [this] { return capture_window_.take_quit_chord(); },
      .send_editor_action = [this](const std::string& id) { capture_window_.send_editor_action(id); },
  });
  core.commands.add("captures_get_state", [this] { return captures_hud_.state(); });
  core.commands.add("deeplink_take_pending", [this] { return links_.take_pending(); });
  core.commands.add("controls_hud_get_state", [this] { return controls_.state(); });
  following_events_ = core.hub.events().listen([this](std::string_view name, std::string_view) {
    if (std::ranges::find(kControlsEvents, name) != std::end(kControlsEvents)) controls_.push_state();
    if (std::ranges::find(kShownEvents, name) != std::end(kShownEvents)) captures_hud_.push_state();
  });
  pushing_ = core.hub.ports().huds.connect(*this);
}

void Huds::open_capture(const std::string& capture_id) {
  auto capture = store_.capture(capture_id);
  if (!capture) {
    kLog.warn("capture-window: {} can't be opened: {}", capture_id, capture.error());
    return;
  }
  if (!shell::capture_window::host_may_replace(capture_window_.state())) {
    kLog.info("capture-window: {} is not opened over the capture being edited", capture_id);
    return;
  }
  capture_window_.open(shell::capture_window::item_of(*capture));
}

void Huds::refresh_content_protection() {
  shell_.post([this] { panels_.refresh_content_protection(); });
}

}  // namespace velnor::app
