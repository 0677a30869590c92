#pragma once

#include <memory>

#include "app/accessibility.hpp"
#include "app/captures.hpp"
#include "app/core.hpp"
#include "app/drawing.hpp"
#include "app/hud.hpp"
#include "app/input.hpp"
#include "app/operator_interface.hpp"
#include "app/recording.hpp"
#include "capture/screen_services.hpp"
#include "shots/code_capture.hpp"
#include "shots/flow.hpp"

namespace velnor::app {

/// Taking screenshots: the overlays' scene answers, the pending capture, its crop windows, the scrolling capture, and
/// the ways in from the tray, the shortcuts and the pages.
class Shots {
 public:
  Shots(Core& core, Clock& clock, platform::Shell& shell, capture::ScreenServices& screen, Accessibility& accessibility,
        Input& input, const Captures& captures, Drawing& drawing, OperatorInterface& interface, Recording& recording,
        Huds& huds);
  ~Shots();

  shots::Shots& flow() { return flow_; }
  /// Any thread.
  void stop_scrolling() { scrolling_.cancel(); }

 private:
  shots::SceneRequests scenes_;
  shots::crop::PendingCapture pending_;
  shots::crop::CropWindows windows_;
  shots::Shots flow_;
  shots::CodeCapture code_;
  shots::scroll_shot::Running scrolling_;
  std::unique_ptr<shots::scroll_shot::ScrollUi> scroll_ui_;
  std::optional<shots::scroll_shot::Host> scroll_host_;
};

}  // namespace velnor::app
