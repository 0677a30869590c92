#pragma once

#include <atomic>
#include <optional>
#include <string_view>
#include <thread>

#include "audio/audio_capture.hpp"
#include "gst/pipeline.hpp"
#include "webrtc/audio/audio_timeline.hpp"

namespace velnor::webrtc {

/// Feeds a peer's Opus branch without a gap: with system audio while it is on, and with silence otherwise. It holds the
/// capture open only while it is on.
class AudioPump {
 public:
  /// The branch of a launch line that ends in the element named "webrtc".
  static std::string_view description();

  /// Starts off. The pipeline must be playing.
  AudioPump(const gst::Pipeline& pipeline, audio::AudioCapture& capture);

  void set_on(bool on) { on_ = on; }

 private:
  void run(std::stop_token stop);
  bool pump_sound();
  bool push_silence(std::uint64_t frames);
  bool push(gst::Buffer samples);
  Duration elapsed() const { return Instant::clock::now() - started_; }

  const gst::Element appsrc_;
  audio::AudioCapture& capture_;
  const Instant started_ = Instant::clock::now();
  std::atomic<bool> on_ = false;

  // Only the thread touches these.
  AudioTimeline timeline_;
  std::optional<audio::AudioSubscription> subscription_;

  std::jthread thread_;
};

}  // namespace velnor::webrtc
