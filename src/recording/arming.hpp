#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/async/runtime.hpp"
#include "base/async/task.hpp"
#include "base/clock.hpp"
#include "base/rect.hpp"
#include "drawing/overlays.hpp"
#include "hub/hub.hpp"
#include "recording/recordings.hpp"
#include "shots/crop_windows.hpp"
#include "shots/pending.hpp"

namespace velnor::recording {

/// A recording chosen on the crop overlay: the overlay goes at once, the area is outlined, the controls panel counts
/// three seconds down, and then the recording starts. The countdown runs on the runtime's timers; a newer arming or a
/// cancel makes an older countdown stop at its next tick. Any thread.
class Arming {
 public:
  /// Moves the controls panel onto a display once the panel shows what was pushed before the call. Any thread.
  using FollowDisplay = std::function<void(const std::string& display)>;

  Arming(Runtime& runtime, Clock& clock, hub::Hub hub, Recordings& recordings, shots::crop::PendingCapture& pending,
         shots::crop::CropWindows& windows, drawing::Overlays& overlays, FollowDisplay follow);

  /// Fails while a recording runs, and then leaves the overlay as it is.
  Result<> arm(std::string source, std::optional<Rect> region, bool open_player);
  /// Whether a countdown was running. Its outline goes with it.
  bool cancel_countdown();

 private:
  Task<> count_down(std::uint64_t generation);
  void push_controls() const;

  Runtime& runtime_;
  Clock& clock_;
  hub::Hub hub_;
  Recordings& recordings_;
  shots::crop::PendingCapture& pending_;
  shots::crop::CropWindows& windows_;
  drawing::Overlays& overlays_;
  FollowDisplay follow_;
};

}  // namespace velnor::recording
