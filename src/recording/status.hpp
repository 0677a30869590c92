#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "base/rect.hpp"
#include "hub/ports.hpp"

namespace velnor::recording {

using hub::RecordingStatus;

/// Which sounds a recording takes in.
struct RecordingAudioConfig {
  bool microphone = false;
  bool system_audio = false;
  std::optional<std::string> mic_device_id;
  JSON_FIELDS(microphone, system_audio, (mic_device_id, or_null))

  bool operator==(const RecordingAudioConfig&) const = default;
};

/// What an agent chose to record beside the screen. Its recording takes these and nothing of the operator's own
/// choices, but for the microphone's device and the corner's look.
struct AgentRecordingChannels {
  bool microphone = false;
  bool system_audio = false;
  /// The webcam's corner.
  bool camera = false;

  bool operator==(const AgentRecordingChannels&) const = default;
};

/// Whether typed keys are recorded.
struct RecordingKeysConfig {
  bool enabled = false;
  JSON_FIELDS((enabled, defaulted))
};

/// A zoom to one of the source's saved areas, at a moment of the recording.
struct ZoomEvent {
  std::string area_id;
  Rect region;
  JSON_FIELDS(area_id, region)
};

}  // namespace velnor::recording
