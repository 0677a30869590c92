#pragma once

#include <cstdint>
#include <span>

namespace velnor::webrtc {

/// Where a client's webcam frames go when this computer offers them to its programs as a camera.
class CameraFeed {
 public:
  virtual ~CameraFeed() = default;
  static constexpr std::uint32_t kWidth = 1280, kHeight = 720;
  /// One BGRA frame, kHeight rows of at least kWidth * 4 bytes (the stride is bytes.size() / kHeight). Keeps only the
  /// latest; never blocks.
  virtual void write_bgra(std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace velnor::webrtc
