#pragma once

#include <memory>

#include "app/captures.hpp"
#include "app/core.hpp"
#include "app/drawing.hpp"
#include "app/operator_interface.hpp"
#include "capture/screen_services.hpp"
#include "hub/ports.hpp"
#include "shell/capture_window.hpp"
#include "shell/captures_hud.hpp"
#include "shell/controls_hud.hpp"
#include "shell/deeplink.hpp"
#include "shell/hud_cursor.hpp"
#include "shell/hud_panels.hpp"

namespace velnor::app {

/// The floating panels: their layouts and windows, and the captures panel kept in step with the library; and the
/// window in which a capture is edited or played.
class Huds final : public hub::Huds {
 public:
  Huds(Core& core, Clock& clock, platform::Shell& shell, capture::ScreenServices& screen, const Captures& captures,
       Drawing& drawing, OperatorInterface& interface);

  shell::hud::Panels& panels() { return panels_; }
  shell::hud::CapturesHud& captures() { return captures_hud_; }
  shell::deeplink::DeepLinks& links() { return links_; }
  shell::capture_window::CaptureWindow& capture_window() { return capture_window_; }
  shell::controls_hud::ControlsHud& controls() { return controls_; }

  void push_state() override { captures_hud_.push_state(); }
  void push_controls() override { controls_.push_state(); }
  void refresh_content_protection() override;
  void announce_capture(const std::string& capture_id) override { captures_hud_.announce(capture_id); }
  void open_capture(const std::string& capture_id) override;

 private:
  shell::hud::Panels panels_;
  shell::hud::CapturesHud captures_hud_;
  shell::deeplink::DeepLinks links_;
  shell::capture_window::CaptureWindow capture_window_;
  shell::controls_hud::ControlsHud controls_;
  platform::Shell& shell_;
  const captures::CaptureStore& store_;
  Broadcast<>::Receiver displays_;
  Subscription following_events_;
  Subscription pushing_;
  std::unique_ptr<platform::PointerProbe> pointer_;
  /// Last: its thread reads the panels' state until it is joined.
  std::optional<shell::hud::CursorPoller> cursor_;
};

}  // namespace velnor::app
