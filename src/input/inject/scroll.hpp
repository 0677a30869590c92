#pragma once

#include "ax/scroll.hpp"
#include "input/inject/devices.hpp"
#include "protocol/client_messages.hpp"

namespace velnor::input {

/// Adds fractions up to whole steps, so that a slow gesture still gets somewhere.
class StepCounter {
 public:
  static constexpr int kMaxSteps = 120;

  /// What is beyond `kMaxSteps`, or not a number, is forgotten together with the remainder.
  int take(double amount);

 private:
  double remainder_ = 0;
};

/// Scrolls and zooms a display with the wheel. A window is scrolled through accessibility, and can't be zoomed.
class Scroller {
 public:
  Scroller(Devices& devices, const ax::Desktop& desktop) : devices_(devices), desktop_(desktop) {}

  void scroll(const std::string& source, const protocol::client::Scroll& scroll);
  void zoom(const std::string& source, const protocol::client::Zoom& zoom);

 private:
  void scroll_window(const std::string& source, const protocol::client::Scroll& scroll);

  Devices& devices_;
  const ax::Desktop desktop_;
  StepCounter lines_x_;
  StepCounter lines_y_;
  StepCounter zoom_steps_;
  ax::ScrollRemainder ax_scroll_state_;
};

}  // namespace velnor::input
