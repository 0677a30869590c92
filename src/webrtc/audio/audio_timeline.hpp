#pragma once

#include <cstdint>

#include "base/clock.hpp"

namespace velnor::webrtc {

/// Keeps an audio stream level with the clock, whether sound comes too fast, too slowly or not at all. It counts in
/// frames of sound; `elapsed` is the time since the stream began.
class AudioTimeline {
 public:
  struct Slot {
    Duration start;
    Duration length;
  };

  /// False while the stream is so far ahead that sound must be dropped.
  bool has_room(Duration elapsed) const;

  /// The silence that brings a muted stream level.
  std::uint64_t silence_while_muted(Duration elapsed) const;

  /// The silence for a stream whose sound is late. It leaves some slack, as that sound may still come.
  std::uint64_t silence_while_starved(Duration elapsed) const;

  Slot append(std::uint64_t frames);

 private:
  std::uint64_t lag(Duration elapsed) const;

  std::uint64_t sent_ = 0;
};

}  // namespace velnor::webrtc
