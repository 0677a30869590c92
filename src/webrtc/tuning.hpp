#pragma once

#include <cstdint>
#include <optional>

namespace velnor::webrtc {

/// What the `VELNOR_WEBRTC_*` variables change. They are read for each new peer.
struct Tuning {
  /// Streams a moving ball in place of the source.
  bool test_pattern;
  std::uint32_t key_frame_interval;
  bool adaptive_bitrate;
  /// Empty when forward error correction is off.
  std::optional<std::uint32_t> fec_percentage;

  static Tuning from_env();
};

}  // namespace velnor::webrtc
