#pragma once

#include "app/core.hpp"
#include "audio/audio_capture.hpp"

namespace velnor::app {

/// Live video and system audio for clients.
class Streaming {
 public:
  explicit Streaming(Core& core);

  audio::AudioCapture& system_audio() { return audio_; }

 private:
  audio::AudioCapture audio_;
};

}  // namespace velnor::app
