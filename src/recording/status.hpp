#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "base/rect.hpp"

namespace velnor::recording {

/// The running recording, as the pages and clients see it.
struct RecordingStatus {
  /// The speed last set on the timeline; empty at real time.
  std::optional<double> timelapse;
  /// Fractions of the source's picture.
  std::optional<Rect> crop;
  std::string source_id;
  std::string started_at;
  /// The length of the video so far.
  double duration_secs = 0;
  /// Of the file being written; 0 when its size can't be read.
  std::uint64_t bytes = 0;
  std::uint64_t frames = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool paused = false;
  JSON_FIELDS((timelapse, or_null), (crop, or_null), source_id, started_at, duration_secs, bytes, frames, width, height,
              paused)
};

/// Which sounds a recording takes in.
struct RecordingAudioConfig {
  bool microphone = false;
  bool system_audio = false;
  std::optional<std::string> mic_device_id;
  JSON_FIELDS(microphone, system_audio, (mic_device_id, or_null))

  bool operator==(const RecordingAudioConfig&) const = default;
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
