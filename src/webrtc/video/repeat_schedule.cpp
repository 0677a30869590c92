#include "webrtc/video/repeat_schedule.hpp"

#include <algorithm>

namespace velnor::webrtc {
namespace {

// A frame earns one repeat for each of these. A typed letter earns none; a large frame earns enough to outlast the
// empty frames with which the encoder pays for it.
constexpr std::size_t kBytesPerRepeat = 1200;
constexpr std::size_t kMostRepeatsEarned = 12;

// Some pictures never settle.
constexpr Duration kLongestSharpening = 3s;

}  // namespace

void RepeatSchedule::captured(Instant now) {
  repeated(now);
  last_changed_ = now;
}

void RepeatSchedule::repeated(Instant now) {
  last_sent_ = now;
  key_frame_wanted_ = false;
  if (sharpening_frames_ > 0) --sharpening_frames_;
}

void RepeatSchedule::encoded(std::size_t bytes) {
  sharpening_frames_ = std::max(sharpening_frames_, std::min(bytes / kBytesPerRepeat, kMostRepeatsEarned));
}

void RepeatSchedule::key_frame_wanted(Instant now) {
  key_frame_wanted_ = true;
  last_changed_ = now;
}

Instant RepeatSchedule::due(std::uint32_t fps) const {
  if (key_frame_wanted_) return last_sent_;
  if (sharpening_frames_ == 0 || last_sent_ - last_changed_ >= kLongestSharpening) return last_sent_ + kKeepAlive;
  // After a new frame the next is probably on its way, and a repeat would only hold it up in the encoder.
  const int intervals = last_sent_ == last_changed_ ? 3 : 1;
  return last_sent_ + Duration(1s) * intervals / fps;
}

}  // namespace velnor::webrtc
