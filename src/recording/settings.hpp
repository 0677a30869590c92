#pragma once

#include <optional>
#include <string>

#include "base/json.hpp"
#include "hub/settings/table.hpp"
#include "recording/status.hpp"

namespace velnor::recording {

enum class Corner { top_left, top_right, bottom_left, bottom_right };
ENUM_NAMES(Corner, "top-left", "top-right", "bottom-left", "bottom-right")

enum class CornerShape { rectangle, rounded, circle };
ENUM_NAMES(CornerShape, "rectangle", "rounded", "circle")

/// The webcam's picture in a corner of recordings.
struct WebcamOverlayConfig {
  bool enabled = false;
  std::optional<std::string> device_id;
  Corner corner = Corner::bottom_right;
  float size = 0.22F;
  CornerShape shape = CornerShape::rounded;
  float opacity = 1.0F;
  JSON_FIELDS((enabled, defaulted), (device_id, or_null), (corner, defaulted), (size, defaulted), (shape, defaulted),
              (opacity, defaulted))

  bool operator==(const WebcamOverlayConfig&) const = default;
};

inline constexpr std::string_view kWebcamOverlayKey = "webcam_overlay";
inline constexpr std::string_view kRecordingAudioKey = "recording_audio";

/// What start-up makes of the stored corner: always off, its size and opacity brought into range.
WebcamOverlayConfig webcam_overlay_at_start(const std::optional<std::string>& stored);
/// What start-up makes of the stored sound choice: neither source on, only the microphone's device kept.
RecordingAudioConfig recording_audio_at_start(const std::optional<std::string>& stored);

/// Brings the size and opacity into their ranges.
WebcamOverlayConfig clamped(WebcamOverlayConfig config);

}  // namespace velnor::recording
