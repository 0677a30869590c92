#pragma once

#include "app/core.hpp"
#include "app/operator_interface.hpp"
#include "capture/screen_services.hpp"
#include "drawing/overlays.hpp"

namespace velnor::app {

/// Ink on this computer's screen: the drawing state, every source's draw log, and the overlay windows.
class Drawing {
 public:
  Drawing(Core& core, platform::Shell& shell, capture::ScreenServices& screen, OperatorInterface& interface);

 private:
  drawing::DrawingState state_;
  drawing::DrawLogs logs_;
  drawing::Overlays overlays_;
};

}  // namespace velnor::app
