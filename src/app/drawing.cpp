#include "app/drawing.hpp"

#include <unistd.h>

#include <system_error>

#include "app/log.hpp"
#include "base/thread.hpp"
#include "commands/drawing.hpp"
#include "drawing/log.hpp"
#include "hub/channels.hpp"
#include "hub/events.hpp"
#include "hub/ports.hpp"
#include "hub/settings/switches.hpp"
#include "platform/linux/screen_services.hpp"
#include "server/features/drawing.hpp"

namespace velnor::app {

Result<std::unique_ptr<Drawing>> Drawing::start(Core& core, platform::Shell& shell, capture::ScreenServices& screen,
                                                OperatorInterface& interface, input::MouseWatch& mouse_watch) {
  auto window_watch = TRY(platform::open_window_watch(), "watching windows");
  auto pointer_hiding = TRY(platform::open_pointer_hiding(), "connecting to hide the pointer");
  auto pointer = TRY(platform::open_pointer_probe(), "connecting to read the pointer");
  return std::unique_ptr<Drawing>(new Drawing(core, shell, screen, interface, std::move(window_watch),
                                              std::move(pointer_hiding), std::move(pointer), mouse_watch));
}

Drawing::Drawing(Core& core, platform::Shell& shell, capture::ScreenServices& screen, OperatorInterface& interface,
                 std::unique_ptr<platform::WindowWatch> window_watch,
                 std::unique_ptr<platform::PointerHiding> pointer_hiding,
                 std::unique_ptr<platform::PointerProbe> pointer, input::MouseWatch& mouse_watch)
    : interface_(interface),
      hub_(core.hub),
      logs_(core.hub.clock(), state_),
      pointer_hiding_(std::move(pointer_hiding)),
      cursor_hide_(*pointer_hiding_),
      overlays_(&shell, core.hub, screen.geometry(), screen.backend(), state_, logs_),
      window_watch_(std::move(window_watch)),
      geometry_(screen.geometry()),
      tracker_(geometry_, *window_watch_, overlays_, core.hub.channels().window_moved),
      pointer_(std::move(pointer)),
      poller_(overlays_, state_, pointer_.get(),
              {.viewed = [hub = core.hub] { return hub.connections().viewed_display(); },
               .displays =
                   [this] {
                     std::vector<std::pair<std::string, Rect>> displays;
                     for (const auto& display : geometry_.displays().list())
                       displays.emplace_back(capture::display_source(display.number), display.bounds);
                     return displays;
                   },
               .main_display = [this] { return overlays_.main_display(); },
               .cursor_grid = [hub = core.hub] { return hub.settings().cursor_grid(); }}),
      pointer_feed_(overlays_, state_, cursor_hide_, &mouse_watch, pointer_.get()),
      sampler_(&shell, core.hub, geometry_, screen.backend(), pointer_.get(),
               [this] { return overlays_.pointer_windows(); }),
      requests_([this](const std::string& source, const json::Raw& payload) {
        if (!overlays_.has_overlay(source)) return false;
        overlays_.send_to_overlay(source, "overlay:document-request", payload);
        return true;
      }),
      store_(core.folders.data, core.hub.clock(), logs_, requests_) {
  logs_.set_shell(&shell);
  logs_.set_recording(&core.hub.ports().recording);
  overlays_.set_tracker(&tracker_);
  overlays_.set_cursor_hide(&cursor_hide_);
  overlays_.set_poller(&poller_);
  overlays_.set_pointer_feed(&pointer_feed_);
  overlays_.set_main_thread_mirrors([this, &interface] {
    interface.tray().refresh();
    interface.shortcuts().sync_global();
    hub_.ports().huds.call(&hub::Huds::push_controls);
  });
  commands::add_drawing_commands(core.commands, core.hub, state_, logs_, overlays_);
  auto flip = commands::add_host_drawing_commands(core.commands, state_, logs_, overlays_,
                                                  [&shell] { return shell.pointer_position(); });
  interface.tray().set_drawing({
      .is_on = [this] { return drawing::is_armed(state_.posture()); },
      .flip = std::move(flip),
      .clear_all_ink = [this] { overlays_.clear_all_ink(); },
  });
  interface.shortcuts().set_drawing_live([this] { return state_.posture() == drawing::Posture::drawing; });
  commands::add_color_sampler_commands(core.commands, sampler_);
  commands::add_drawings_commands(core.commands, core.runtime, store_, requests_, overlays_);
  core.features.push_back(server::feature<server::DrawingFeature>(logs_, overlays_));
  reporting_activity_ = core.hub.ports().drawing.connect(activity_);

  last_foreign_ = foreign_active();
  auto resign = geometry_.windows().watch([this](platform::AppChange change) {
    if (change == platform::AppChange::activated) stand_down_if_resigned();
  });
  if (resign) {
    resign_ = *std::move(resign);
  } else {
    kLog.warn("drawing stays on when another program is activated: {}", resign.error());
  }

  // The last run's ink, before any session asks for it; then this run's autosaves begin.
  store_.restore_draw_logs();
  store_.rotate_autosaves();
  try {
    autosave_ = start_thread("draw-autosave", [this](std::stop_token stop) {
      std::map<std::string, drawing::DrawLogStamp> written;
      while (sleep_unless_stopped(stop, std::chrono::seconds(2))) store_.autosave_round(written);
      store_.persist_last_logs(written);
    });
  } catch (const std::system_error& error) {
    logging::Logger{"velnor::drawings"}.error("autosave: spawn failed: {}", error.what());
  }
}

void Drawing::connect_panels(platform::Shell& shell, shell::hud::Panels& panels) {
  const shell::hud::HudShell& state = panels.state();
  poller_.set_panels({
      .following =
          [&state] {
            std::vector<drawing::FollowingPanel> following;
            for (const auto& [label, mode] : state.following_shown())
              following.push_back({label, mode == shell::hud::FollowMode::always    ? drawing::Follow::always
                                          : mode == shell::hud::FollowMode::drawing ? drawing::Follow::drawing
                                                                                    : drawing::Follow::off});
            return following;
          },
      .dragging = [&state] { return state.any_dragging(); },
      .follow_to_display =
          [&shell, &panels](const std::string& label, const std::string& display) {
            shell.post([&panels, label, display] { panels.follow_to_display(label, display); });
          },
      .active_display_changed = [this] { hub_.ports().huds.call(&hub::Huds::push_controls); },
  });
}

Drawing::~Drawing() {
  interface_.tray().set_drawing({});
  interface_.shortcuts().set_drawing_live({});
}

void Drawing::set_capture_editor_open(bool open) {
  state_.set_capture_editor_open(open);
  if (open && drawing::is_armed(state_.posture())) {
    state_.end_session(logs_.draw_any_ink());
    state_.set_active_display(std::nullopt);
    overlays_.announce_drawing();
  }
  overlays_.sync_drawing_mirrors();
}

std::optional<platform::WindowNumber> Drawing::foreign_active() const {
  platform::Windows& windows = geometry_.windows();
  const auto active = windows.active();
  const auto info = active ? windows.find(*active) : std::nullopt;
  if (!info || !info->pid || *info->pid == getpid()) return std::nullopt;
  return active;
}

void Drawing::stand_down_if_resigned() {
  // Focus that moves into one of our own windows, such as an overlay that takes the keys of a text, is no
  // resignation; nor is focus that goes back from there to the window that had it.
  const auto active = foreign_active();
  if (!active || std::exchange(last_foreign_, active) == active) return;
  if (!drawing::is_editable(state_.posture()) || !state_.stand_down()) return;
  drawing::kDrawLog.debug("draw stand-down: app resigned active while drawing");
  overlays_.sync_drawing_mirrors();
}

}  // namespace velnor::app
