#pragma once

#include "ax/desktop.hpp"
#include "input/inject/injectors.hpp"

namespace velnor::input {

/// Turns a client's pointer samples into input. On a display they drive the mouse or the pen. On a window a press goes
/// through accessibility, which takes neither the operator's pointer nor the focus; only when that finds nothing, and
/// a click is sure to reach that window, is the gesture replayed as real input.
class Pointer {
 public:
  Pointer(Devices& devices, const ax::Desktop& desktop)
      : devices_(devices), desktop_(desktop), mouse_(devices), pen_(devices) {}
  Pointer(const Pointer&) = delete;
  ~Pointer() { release_all(); }

  /// The sample's buttons alone decide what is pressed and released.
  void handle(const std::string& source, const protocol::PointerSample& sample);
  void release_all();

 private:
  /// Whether the press has to be replayed, and safely can be.
  bool press_in_window(const std::string& source, Point point, platform::Buttons pressed);
  /// X keeps a drag with the window where it began, but a press after a release goes to whatever is on top.
  bool replay_would_stray(const std::string& source, Point point, const protocol::PointerSample& sample) const;
  void inject(Point point, const protocol::PointerSample& sample);

  Devices& devices_;
  const ax::Desktop desktop_;
  MouseInjector mouse_;
  PenInjector pen_;
  /// What the client holds, whether or not it was injected.
  platform::Buttons held_buttons_ = 0;
  bool pixel_replay_ = false;
  bool held_by_pen_ = false;
};

/// Why a real click at the point might reach something other than the window source; empty when it is safe.
std::optional<std::string_view> pixel_input_hazard(const ax::Desktop& desktop, std::string_view source, Point point);

}  // namespace velnor::input
