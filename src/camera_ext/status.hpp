#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "base/clock.hpp"
#include "base/enum_names.hpp"
#include "base/guarded.hpp"
#include "base/json.hpp"
#include "base/process.hpp"
#include "camera_ext/programs.hpp"

namespace velnor::hub {
class Events;
}

namespace velnor::camera_ext {

/// What the feeder's probe last found: the camera with its sink (vending), no camera (absent), a node of the camera's
/// name without the sink (foreign), or nothing certain (unknown: not yet asked, no feeder, or the probe failed).
enum class CameraExtPhase { unknown, vending, absent, foreign };
ENUM_NAMES(CameraExtPhase, "unknown", "vending", "absent", "foreign")

/// The virtual camera as the pages see it, in "camera_extension_status" and the event "camera-extension:changed".
struct CameraExtStatus {
  CameraExtPhase phase = CameraExtPhase::unknown;
  /// The probe's last line, or why the camera could not be started or stopped.
  std::optional<std::string> detail;
  /// When the probe last ran; empty until it has.
  std::optional<std::string> refreshed_at;
  /// Whether the feeder is installed beside Velnor; without it there is no virtual camera.
  bool feeder_present = false;
  JSON_FIELDS(phase, (detail, or_null), (refreshed_at, or_null), feeder_present)

  bool operator==(const CameraExtStatus&) const = default;
};

/// The probe's answer, by its exit status: 0 vending, 3 absent, 4 foreign; anything else, or a signal, is unknown.
CameraExtPhase phase_of(const process::ExitStatus& status);

/// The host's view of the virtual camera, which `refresh` keeps. Any thread.
class CameraExtState {
 public:
  /// Whether the feeder is present is settled here, once.
  CameraExtState(const Clock& clock, Programs programs);

  CameraExtStatus snapshot() const { return status_.copy(); }
  const Programs& programs() const { return programs_; }

  /// Applies `change`, and announces the result when the phase or the detail changed.
  void change(hub::Events& events, const std::function<void(CameraExtStatus&)>& change);

 private:
  friend void refresh(hub::Events& events, CameraExtState& state);

  const Clock& clock_;
  const Programs programs_;
  Guarded<CameraExtStatus> status_;
  /// Held while a probe runs, so that one refresh waits for another rather than probing beside it.
  std::mutex probing_;
  std::optional<Instant> probed_at_;
};

/// Runs the feeder's probe, unless it ran less than a second ago, and publishes what changed as
/// "camera-extension:changed". Blocks for as long as the probe takes (a few seconds at most); a second caller meanwhile
/// waits for the first one's answer.
void refresh(hub::Events& events, CameraExtState& state);

}  // namespace velnor::camera_ext
