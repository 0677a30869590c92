#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "capture/frame.hpp"
#include "gst/handles.hpp"
#include "webrtc/video/repeat_schedule.hpp"

namespace velnor::webrtc {

/// Feeds captured frames into a peer's appsrc without copying them, and repeats the last one when `RepeatSchedule` says
/// so. Safe on any thread.
class VideoFeed {
 public:
  VideoFeed(gst::Element appsrc, std::string source, std::uint32_t fps);

  /// Returns false once the pipeline takes no more.
  bool push(capture::FramePtr frame);
  bool has_pushed() const;
  void set_frame_rate(std::uint32_t fps);

  void note_encoded(std::size_t bytes);
  void note_key_frame_wanted();

  /// The body of the thread that repeats frames.
  void keep_alive(std::stop_token stop);

 private:
  struct Layout {
    capture::CaptureFormat format;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t fps;

    bool operator==(const Layout&) const = default;
  };

  bool push_last_frame();
  void set_caps(const Layout& layout);
  Instant due() const;
  void reschedule(auto change);

  const gst::Element appsrc_;
  const std::string source_;

  // Also held while pushing, which only appends to a queue. Otherwise a repeat could overtake a newer frame, and the
  // client would be left with the older picture.
  mutable std::mutex mutex_;
  std::condition_variable_any sooner_;
  RepeatSchedule schedule_;
  capture::FramePtr last_frame_;
  std::uint32_t fps_;
  std::optional<Layout> layout_;
};

}  // namespace velnor::webrtc
