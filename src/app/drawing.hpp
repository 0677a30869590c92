#pragma once

#include <thread>

#include "app/core.hpp"
#include "app/operator_interface.hpp"
#include "capture/screen_services.hpp"
#include "drawing/drawings.hpp"
#include "drawing/overlays.hpp"

namespace velnor::app {

/// Ink on this computer's screen: the drawing state, every source's draw log, the overlay windows, and the tracker that
/// keeps a shared window's overlay on it.
class Drawing {
 public:
  static Result<std::unique_ptr<Drawing>> start(Core& core, platform::Shell& shell, capture::ScreenServices& screen,
                                                OperatorInterface& interface);

  ~Drawing();

  const drawing::DrawingState& state() const { return state_; }
  drawing::Overlays& overlays() { return overlays_; }

  /// The capture editor opened or closed. Opening takes the host out of drawing. Any thread.
  void set_capture_editor_open(bool open);

 private:
  void stand_down_if_resigned();

  Drawing(Core& core, platform::Shell& shell, capture::ScreenServices& screen, OperatorInterface& interface,
          std::unique_ptr<platform::WindowWatch> window_watch, std::unique_ptr<platform::PointerHiding> pointer_hiding);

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
  /// Stands drawing down when another program's window becomes active.
  Subscription resign_;
  drawings::DocumentRequests requests_;
  drawings::Drawings store_;
  /// Writes each changed source's op log and autosave every 2 s. Joined first.
  std::jthread autosave_;
};

}  // namespace velnor::app
