#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/fsutil.hpp"
#include "capture/frame.hpp"
#include "gst/pipeline.hpp"

namespace velnor::recording {

/// The frame rate of a recording's video: what screen recorders give, smooth for scrolling, typing and a moving
/// pointer, at half the cost and size of a display's 60.
inline constexpr std::uint32_t kVideoFramesPerSecond = 30;

/// How a recording's pictures are encoded, and its exports' too, but for the quality. A quality rather than a rate:
/// text must stay sharp whatever the screen shows. The encoder's constant quality is held to its bit rate as well,
/// counted as if frames came at the nominal rate, and a still screen, whose every frame is a key frame a second after
/// the last, then lost its detail with each until it was grey: a buffer of no size lifts that limit. Without looking
/// ahead, it still gave a still screen's second key frame a fraction of the first's detail; a frame's look ahead keeps
/// them alike, and spends the bits where the picture changes. Four reference frames, in which a scrolling page finds
/// its rows again, are as many as players of 1080p take. No B-frames: their decoding times, guessed at a steady rate,
/// would scramble frames that come on damage. Intra blocks of 4×4 alone keep text as sharp as with 8×8 ones too, for
/// less work, and moving blocks split to 8×8 follow text that scrolls; two slices, each on a thread of its own, keep up
/// with a busy screen with less to join than four.
inline constexpr std::string_view kVideoEncoder =
    "x264enc speed-preset=veryfast pass=qual vbv-buf-capacity=0 bframes=0 rc-lookahead=1 sync-lookahead=0 ref=4 me=dia"
    " subme=1 analyse=i4x4+p8x8 sliced-threads=true threads=2";
/// The quality that the encoder keeps: a recording's, and an export's, which encodes a recording's pictures again and
/// so keeps more of their detail, lest it lose as much once more.
inline constexpr int kRecordedQuality = 23;
inline constexpr int kExportedQuality = 20;

/// Encodes frames into an MP4 file that is written in fragments of a second, so that a recording cut short by a crash
/// still plays up to its last whole fragment; once finished it is a plain seekable file. Frames are wrapped, never
/// copied. Any thread may push; pushing never waits for the encoder.
class Recorder {
 public:
  static Result<std::unique_ptr<Recorder>> open(const fs::path& file);

  /// `media_secs` is the frame's place in the video. A frame that is not later than the last one, or of another size
  /// than the first, is left out.
  void push(capture::FramePtr frame, double media_secs);
  /// The encoder looks ahead, so it gives a frame out only once others follow: over a still screen, push this after
  /// the last frame, and copies of it follow at once, a millisecond apart. Once after each frame.
  void settle();
  /// Writes out what is queued and finishes the file, whose last frame shows until `end_secs`.
  Result<> finish(double end_secs);

  std::uint64_t frames() const { return frames_.load(); }
  /// The size of the first frame.
  std::optional<capture::PixelSize> size() const;

 private:
  explicit Recorder(gst::Pipeline pipeline);
  void push_buffer(const capture::FramePtr& frame, std::uint64_t pts);

  gst::Pipeline pipeline_;
  gst::Element source_;
  mutable std::mutex mutex_;
  std::optional<capture::PixelSize> size_;
  capture::CaptureFormat format_{};
  capture::FramePtr last_frame_;
  std::optional<std::uint64_t> last_pts_;
  std::optional<std::uint64_t> last_key_;
  bool settled_ = false;
  bool finished_ = false;
  std::atomic<std::uint64_t> frames_ = 0;
};

}  // namespace velnor::recording
