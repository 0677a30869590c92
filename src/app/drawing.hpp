#pragma once

#include <thread>

#include "app/core.hpp"
#include "app/operator_interface.hpp"
#include "capture/screen_services.hpp"
#include "drawing/color_sampler.hpp"
#include "drawing/drawings.hpp"
#include "drawing/overlays.hpp"
#include "drawing/poller.hpp"
#include "hub/ports.hpp"
#include "shell/hud_panels.hpp"

namespace velnor::app {

/// Ink on this computer's screen: the drawing state, every source's draw log, the overlay windows, and the tracker that
/// keeps a shared window's overlay on it.
class Drawing {
 public:
  static Result<std::unique_ptr<Drawing>> start(Core& core, platform::Shell& shell, capture::ScreenServices& screen,
                                                OperatorInterface& interface, input::MouseWatch& mouse_watch);

  ~Drawing();

  const drawing::DrawingState& state() const { return state_; }
  /// Once the floating panels are up: those that follow the pointer follow the overlay poller.
  void connect_panels(platform::Shell& shell, shell::hud::Panels& panels);
  /// Before the panels go: the poller that reads them stops.
  void stop_following_panels() { poller_.stop(); }
  drawing::Overlays& overlays() { return overlays_; }
  const drawing::DrawLogs& logs() const { return logs_; }

  /// The capture editor opened or closed. Opening takes the host out of drawing. Any thread.
  void set_capture_editor_open(bool open);

 private:
  void stand_down_if_resigned();
  /// The active window when it is another program's.
  std::optional<platform::WindowNumber> foreign_active() const;

  Drawing(Core& core, platform::Shell& shell, capture::ScreenServices& screen, OperatorInterface& interface,
          std::unique_ptr<platform::WindowWatch> window_watch, std::unique_ptr<platform::PointerHiding> pointer_hiding,
          std::unique_ptr<platform::PointerProbe> pointer, input::MouseWatch& mouse_watch);

  OperatorInterface& interface_;
  hub::Hub hub_;
  drawing::DrawingState state_;
  drawing::DrawLogs logs_;
  std::unique_ptr<platform::PointerHiding> pointer_hiding_;
  drawing::CursorHide cursor_hide_;
  drawing::Overlays overlays_;
  std::unique_ptr<platform::WindowWatch> window_watch_;
  capture::Geometry geometry_;
  /// Before the overlays go, as it calls them from its thread.
  drawing::window_track::Tracker tracker_;
  std::unique_ptr<platform::PointerProbe> pointer_;
  /// Before the overlays go, as it calls them from its thread.
  drawing::OverlayPoller poller_;
  drawing::PointerFeed pointer_feed_;
  drawing::ColorSampler sampler_;
  /// The other program's window that was active last; focus that comes back to it from one of ours is no change of
  /// program. Only the watch's thread touches it after start.
  std::optional<platform::WindowNumber> last_foreign_;
  /// Stands drawing down when another program's window becomes active.
  Subscription resign_;
  drawings::DocumentRequests requests_;
  drawings::Drawings store_;
  /// What the operator's overviews of activity tell of drawing.
  struct Activity final : hub::DrawingActivity {
    explicit Activity(const drawing::DrawingState& watched) : state(watched) {}
    bool is_drawing() const override { return drawing::is_armed(state.posture()); }
    std::vector<std::string> sources_showing_ink() const override { return state.sources_showing_ink(); }
    const drawing::DrawingState& state;
  };
  Activity activity_{state_};
  Subscription reporting_activity_;
  /// Writes each changed source's op log and autosave every 2 s. Joined first.
  std::jthread autosave_;
};

}  // namespace velnor::app
