#include "webrtc/video/video_feed.hpp"

#include "base/logging.hpp"
#include "webrtc/video/encoder.hpp"

namespace velnor::webrtc {
namespace {

constexpr logging::Logger kLog{"velnor::webrtc"};

Instant now() { return std::chrono::steady_clock::now(); }

}  // namespace

VideoFeed::VideoFeed(gst::Element appsrc, std::string source, std::uint32_t fps)
    : appsrc_(std::move(appsrc)), source_(std::move(source)), fps_(fps) {}

/// Wakes the repeating thread only when it would otherwise sleep too long.
void VideoFeed::reschedule(auto change) {
  const std::lock_guard lock(mutex_);
  const Instant before = due();
  change();
  if (due() < before) sooner_.notify_one();
}

bool VideoFeed::push(capture::FramePtr frame) {
  bool pushed = false;
  reschedule([&] {
    last_frame_.swap(frame);
    schedule_.captured(now());
    pushed = push_last_frame();
  });
  return pushed;
}

bool VideoFeed::has_pushed() const {
  const std::lock_guard lock(mutex_);
  return last_frame_ != nullptr;
}

void VideoFeed::set_frame_rate(std::uint32_t fps) {
  reschedule([&] { fps_ = std::max(fps, 1u); });
}

void VideoFeed::note_encoded(std::size_t bytes) {
  reschedule([&] { schedule_.encoded(bytes); });
}

void VideoFeed::note_key_frame_wanted() {
  reschedule([&] { schedule_.key_frame_wanted(now()); });
}

void VideoFeed::keep_alive(std::stop_token stop) {
  bool announced = false;
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    if (const Instant planned = due(); now() < planned) {
      sooner_.wait_until(lock, stop, planned, [&] { return due() < planned; });
      continue;
    }
    schedule_.repeated(now());
    if (!push_last_frame()) return;
    if (!std::exchange(announced, true)) kLog.debug("static-source keepalive active for {}", source_);
  }
}

Instant VideoFeed::due() const { return last_frame_ ? schedule_.due(fps_) : Instant::max(); }

bool VideoFeed::push_last_frame() {
  const capture::RawFrame& frame = *last_frame_;
  if (const Layout layout{frame.format, frame.width, frame.height, fps_}; layout != layout_) set_caps(layout);

  const GstFlowReturn flow = gst::push(appsrc_, gst::wrap_bytes(frame.bytes.data(), frame.bytes.size(), last_frame_));
  if (flow != GST_FLOW_OK && flow != GST_FLOW_FLUSHING && flow != GST_FLOW_EOS) {
    kLog.debug("appsrc push failed: {}", gst_flow_get_name(flow));
  }
  return flow == GST_FLOW_OK;
}

void VideoFeed::set_caps(const Layout& layout) {
  const auto pixels = layout.format == capture::CaptureFormat::nv12 ? Encoder::kNativeCaps : "video/x-raw,format=BGRA";
  const auto text =
      fmt::format("{},width={},height={},framerate={}/1", pixels, layout.width, layout.height, layout.fps);
  const gst::Caps caps(gst_caps_from_string(text.c_str()));
  g_object_set(appsrc_.get(), "caps", caps.get(), nullptr);
  layout_ = layout;
}

}  // namespace velnor::webrtc
