#include "recording/settings.hpp"

#include <algorithm>
#include <cmath>

namespace velnor::recording {

WebcamOverlayConfig clamped(WebcamOverlayConfig config) {
  if (!std::isfinite(config.size)) config.size = 0.22F;
  config.size = std::clamp(config.size, 0.1F, 0.5F);
  if (!std::isfinite(config.opacity)) config.opacity = 1.0F;
  config.opacity = std::clamp(config.opacity, 0.2F, 1.0F);
  return config;
}

WebcamOverlayConfig webcam_overlay_at_start(const std::optional<std::string>& stored) {
  auto read = json::read<WebcamOverlayConfig>(stored.value_or(""));
  WebcamOverlayConfig config = read ? *std::move(read) : WebcamOverlayConfig{};
  config.enabled = false;
  return clamped(std::move(config));
}

RecordingAudioConfig recording_audio_at_start(const std::optional<std::string>& stored) {
  auto read = json::read<RecordingAudioConfig>(stored.value_or(""));
  if (!read) return {};
  return {.mic_device_id = read->mic_device_id};
}

}  // namespace velnor::recording
