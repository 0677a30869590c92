#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "audio/audio_capture.hpp"
#include "captures/video.hpp"

namespace velnor::recording {

/// Where a recording's video is as a piece of sound comes.
struct SoundMoment {
  double at_secs = 0;
  /// Which span of the timeline is open: it changes when the recording pauses, resumes or changes its speed.
  std::size_t span = 0;
};

/// Where a channel's sound goes on the video's time line: its place now, or nothing while the recording is paused
/// or sped up and the sound is left out.
using SoundClock = std::function<std::optional<SoundMoment>()>;

/// Keeps a sound's file in step with the video. Sound comes as it is played, and is left out while the recording is
/// paused or sped up; in the first span after that, the file picks up where the video is, with silence for the
/// stretch of video that went by without sound, or by leaving out what it holds too much. Within a span each piece
/// follows the last, so the small unevenness of its arrival doesn't break the sound up.
class SoundPlacement {
 public:
  /// What to do with a piece of sound: so many frames of silence before it, and so many of its first frames left out.
  struct Step {
    std::uint64_t silence = 0;
    std::uint64_t skip = 0;
    bool operator==(const Step&) const = default;
  };

  /// `at` is where the video is as a piece of `frames` comes, or empty while the sound is left out: then nothing of
  /// the piece is kept.
  std::optional<Step> place(std::optional<SoundMoment> at, std::uint64_t frames);

  /// Where the file begins in the video; empty until the first piece is kept.
  std::optional<double> start_secs() const { return start_secs_; }
  /// Frames in the file so far, silence included.
  std::uint64_t frames() const { return frames_; }

 private:
  std::optional<double> start_secs_;
  std::uint64_t frames_ = 0;
  std::size_t span_ = 0;
  bool left_out_ = false;
  /// Frames of sound still to leave out, so that the file doesn't run ahead of the video.
  std::uint64_t owed_ = 0;
};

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
  /// Where the sound kept so far begins in the video; empty until some is kept.
  std::optional<captures::annot::AudioChannelMeta> placed() const;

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
