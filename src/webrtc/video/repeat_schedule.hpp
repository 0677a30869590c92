#pragma once

#include <cstddef>
#include <cstdint>

#include "base/clock.hpp"

namespace velnor::webrtc {

/// Says when the last captured frame should be encoded once more. A still screen delivers no frames, yet there are
/// three reasons to send one:
///
/// - A key frame was asked for.
/// - The picture is still blurred. The encoder spends only one frame's share of the bitrate at a time, so a new page of
///   text takes about fifty frames to become sharp. Those are sent at the full rate, for as long as they carry much.
/// - The receiver must see that the stream lives.
class RepeatSchedule {
 public:
  static constexpr Duration kKeepAlive = 500ms;

  void captured(Instant now);
  void repeated(Instant now);
  void encoded(std::size_t bytes);
  void key_frame_wanted(Instant now);

  /// When to repeat, unless a new frame is captured first.
  Instant due(std::uint32_t fps) const;

 private:
  Instant last_sent_;
  Instant last_changed_;
  bool key_frame_wanted_ = false;
  std::size_t sharpening_frames_ = 0;
};

}  // namespace velnor::webrtc
