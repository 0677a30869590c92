#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

/// Where a client's webcam goes when this computer offers it to its programs as a camera. The peer's decoder writes
/// frames in; the virtual camera, a library above, takes them out.
namespace velnor::webrtc {

/// The one picture that the virtual camera takes: 1280 × 720, four bytes a pixel in the order blue, green, red, alpha.
inline constexpr std::uint32_t kCameraFeedWidth = 1280;
inline constexpr std::uint32_t kCameraFeedHeight = 720;
inline constexpr std::size_t kCameraFeedMinRowBytes = std::size_t{kCameraFeedWidth} * 4;

class CameraFeed {
 public:
  virtual ~CameraFeed() = default;
  /// `pixels` holds 720 rows, `bytes_per_row` apart (at least 5120). The frame replaces any that is not yet sent on,
  /// and is copied before this returns, so the caller may reuse its memory. Never waits for the camera. Any thread.
  /// A frame of another shape is dropped.
  virtual void write_bgra(std::span<const std::uint8_t> pixels, std::size_t bytes_per_row) = 0;
};

/// Finds the feed.
class CameraFeeds {
 public:
  virtual ~CameraFeeds() = default;
  /// Null when this computer has no camera feeder. The first call that finds one starts the thread that serves it. Any
  /// thread; cheap after the first call.
  virtual CameraFeed* vcam_feed() = 0;
};

}  // namespace velnor::webrtc
