#pragma once

#include "app/core.hpp"
#include "app/virtual_camera.hpp"
#include "audio/audio_capture.hpp"
#include "webrtc/camera/camera_inflow.hpp"

namespace velnor::app {

/// Live video and system audio for clients, and their cameras for this host.
class Streaming {
 public:
  /// A client's camera goes to the virtual camera, when this computer has one.
  Streaming(Core& core, Clock& clock, VirtualCamera& virtual_camera);

  audio::AudioCapture& system_audio() { return audio_; }
  webrtc::CameraInflow& camera_inflow() { return camera_; }

 private:
  audio::AudioCapture audio_;
  webrtc::CameraInflow camera_;
};

}  // namespace velnor::app
