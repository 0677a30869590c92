#include "recording/recorder.hpp"

#include <gst/app/gstappsrc.h>
#include <gst/video/video-event.h>

#include <cmath>

#include "gst/runtime.hpp"
#include "recording/log.hpp"

namespace velnor::recording {
namespace {

constexpr auto kLaunch =
    "appsrc name=frames format=time is-live=false do-timestamp=false max-bytes=0 max-buffers=60 leaky-type=downstream"
    " ! videoconvert ! {} quantizer={} key-int-max=90"
    " ! h264parse ! mp4mux fragment-duration=1000 fragment-mode=first-moov-then-finalise"
    " ! filesink name=file sync=false buffer-mode=unbuffered";

constexpr std::chrono::seconds kFinishTimeout{30};
/// A fragment ends only at a key frame, so one is asked for every two seconds, however few frames a still screen gives:
/// a crash loses at most that much, and a busy screen's key frames, which take several times the room of the frames
/// between, take half as much of the file as at one a second.
constexpr std::uint64_t kKeyFrameEvery = 2 * GST_SECOND;
/// How long the last frame shows when nothing comes after it.
constexpr std::uint64_t kLastFrameShows = GST_SECOND / 30;
/// Looking ahead, the encoder gives a frame out only once others have come after it; `settle` pushes this many
/// copies, this far apart.
constexpr int kSettleCopies = 2;
constexpr std::uint64_t kSettleStep = GST_MSECOND;

/// Frames come at any moment and carry their own stamps; the rate only sets the file's time scale and the encoder's
/// pace. Without one, durations come out of the file as a nanosecond.
constexpr std::uint32_t kNominalRate = kVideoFramesPerSecond;

std::string caps_text(const capture::RawFrame& frame) {
  const char* pixels = frame.format == capture::CaptureFormat::nv12 ? "NV12,colorimetry=2:4:7:1" : "BGRA";
  return fmt::format("video/x-raw,format={},width={},height={},framerate={}/1", pixels, frame.width, frame.height,
                     kNominalRate);
}

}  // namespace

Result<std::unique_ptr<Recorder>> Recorder::open(const fs::path& file) {
  TRY(gst::init());
  auto pipeline = TRY(gst::Pipeline::parse(fmt::format(kLaunch, kVideoEncoder, kRecordedQuality), "recording"),
                      "building the recorder");
  g_object_set(pipeline.element("file").get(), "location", file.c_str(), nullptr);
  std::unique_ptr<Recorder> recorder(new Recorder(std::move(pipeline)));
  TRY(recorder->pipeline_.set_state(GST_STATE_PLAYING), "starting the recorder");
  return recorder;
}

Recorder::Recorder(gst::Pipeline pipeline) : pipeline_(std::move(pipeline)), source_(pipeline_.element("frames")) {}

void Recorder::push(capture::FramePtr frame, double media_secs) {
  if (!frame || !std::isfinite(media_secs)) return;
  const auto pts = static_cast<std::uint64_t>(std::max(media_secs, 0.0) * GST_SECOND);
  {
    const std::lock_guard lock(mutex_);
    if (finished_) return;
    if (!size_) {
      size_ = capture::PixelSize{frame->width, frame->height};
      format_ = frame->format;
      const gst::Caps caps(gst_caps_from_string(caps_text(*frame).c_str()));
      g_object_set(source_.get(), "caps", caps.get(), nullptr);
    } else if (frame->width != size_->width || frame->height != size_->height || frame->format != format_) {
      return;
    }
    if (last_pts_ && pts <= *last_pts_) return;
    if (!last_key_ || pts >= *last_key_ + kKeyFrameEvery) {
      // Queued in order with the frames, so that it lands on this one.
      last_key_ = pts;
      gst_element_send_event(source_.get(), gst_video_event_new_downstream_force_key_unit(
                                                pts, GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE, TRUE, 0));
    }
    push_buffer(frame, pts);
    last_pts_ = pts;
    last_frame_ = std::move(frame);
    settled_ = false;
  }
  ++frames_;
}

void Recorder::settle() {
  const std::lock_guard lock(mutex_);
  if (finished_ || !last_frame_ || std::exchange(settled_, true)) return;
  for (int copy = 0; copy < kSettleCopies; ++copy) {
    *last_pts_ += kSettleStep;
    push_buffer(last_frame_, *last_pts_);
  }
}

void Recorder::push_buffer(const capture::FramePtr& frame, std::uint64_t pts) {
  gst::Buffer buffer = gst::wrap_bytes(frame->bytes.data(), frame->bytes.size(), frame);
  GST_BUFFER_PTS(buffer.get()) = pts;
  // Pushing only queues, so the order of frames is the order of their stamps.
  gst::push(source_, std::move(buffer));
}

Result<> Recorder::finish(double end_secs) {
  {
    const std::lock_guard lock(mutex_);
    if (std::exchange(finished_, true)) return {};
    if (last_frame_) {
      // The muxer drops the very last sample when it finishes the file, and a sample lasts until the next: so the last
      // picture goes in once more at the end, which makes the one before it last until then.
      const double end = std::isfinite(end_secs) ? std::max(end_secs, 0.0) * GST_SECOND : 0;
      push_buffer(last_frame_, std::max(*last_pts_ + kLastFrameShows, static_cast<std::uint64_t>(end)));
    }
  }
  gst_app_src_end_of_stream(GST_APP_SRC(source_.get()));
  auto ended = pipeline_.wait_for_end(kFinishTimeout);
  TRY(pipeline_.set_state(GST_STATE_NULL));
  if (!ended) return std::unexpected(std::move(ended).error().context("finishing the recording"));
  if (frames_ == 0) return fail("the recording has no frames");
  return {};
}

std::optional<capture::PixelSize> Recorder::size() const {
  const std::lock_guard lock(mutex_);
  return size_;
}

}  // namespace velnor::recording
