#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "audio/audio_capture.hpp"
#include "captures/video.hpp"

namespace velnor::recording {

/// Where a channel's sound goes on the video's time line: its place now, or nothing while the recording is paused
/// and the sound is left out.
using SoundClock = std::function<std::optional<double>()>;

/// Hands each piece of the microphone's sound, as two channels of 32-bit floats at 48 kHz, to `take` on GStreamer's
/// thread, until the result is dropped.
Result<std::shared_ptr<void>> open_microphone(const std::optional<std::string>& device,
                                              std::function<void(const void* bytes, std::size_t size)> take);

/// One sound of a recording, written to a WAV file as it comes, from the moment the first sound is kept. Ends with
/// `finish`, or when destroyed.
class AudioChannel {
 public:
  /// What this computer plays.
  static Result<std::unique_ptr<AudioChannel>> system_audio(audio::AudioCapture& capture, fs::path file,
                                                            SoundClock clock);
  /// The default input, or the one named.
  static Result<std::unique_ptr<AudioChannel>> microphone(const std::optional<std::string>& device, fs::path file,
                                                          SoundClock clock);
  ~AudioChannel();

  /// Empty when no sound was kept.
  std::optional<captures::FinishedChannel> finish();

 private:
  struct Writer;
  AudioChannel(captures::annot::AudioChannelKind kind, std::shared_ptr<Writer> writer);

  captures::annot::AudioChannelKind kind_;
  std::shared_ptr<Writer> writer_;
  /// For the microphone, the pipeline that records it.
  std::shared_ptr<void> source_;
  std::jthread pump_;
};

}  // namespace velnor::recording
