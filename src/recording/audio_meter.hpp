#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "audio/audio_capture.hpp"
#include "base/json.hpp"
#include "recording/status.hpp"

namespace velnor::recording {

/// The loudest sample of the last moment, from 0 to 1.
struct AudioLevels {
  double microphone = 0;
  double system_audio = 0;
  JSON_FIELDS(microphone, system_audio)
};

/// The peak of 32-bit float samples, at most 1.
double peak_of(const void* bytes, std::size_t size);

/// How loud the microphone and the system's sound are, for a page that shows meters. It listens only while a page
/// asks: its worker ends a few seconds after the last `ensure_worker`. Any thread may call.
class AudioMeter {
 public:
  /// `microphone` names the input to listen to, asked each time the worker starts.
  AudioMeter(audio::AudioCapture* system, std::function<RecordingAudioConfig()> microphone);
  ~AudioMeter();

  void ensure_worker();
  AudioLevels levels() const { return {microphone_.load(), system_.load()}; }

 private:
  void listen(std::stop_token stop);

  audio::AudioCapture* system_audio_;
  std::function<RecordingAudioConfig()> config_;
  std::atomic<double> microphone_ = 0;
  std::atomic<double> system_ = 0;
  std::atomic<std::int64_t> asked_at_ms_ = 0;
  std::mutex mutex_;
  /// Set by the worker as it ends, so that the next request starts another.
  std::atomic<bool> done_ = false;
  std::jthread worker_;
};

}  // namespace velnor::recording
