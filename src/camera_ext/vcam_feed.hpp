#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "base/event_fd.hpp"
#include "base/fsutil.hpp"
#include "base/guarded.hpp"
#include "webrtc/camera_feed.hpp"

namespace velnor::camera_ext {

/// Hands a client's webcam to the virtual camera: the latest frame goes down a pipe into the camera feeder, which
/// writes it into the camera. A frame that comes while another is on its way replaces any that waits, so a feeder that
/// falls behind loses old frames and slows nobody. The feeder is started with the first frame, and again (after a
/// second) when it ends.
///
/// The thread "vcam-feed" writes to the pipe and relays the feeder's lines into the log; it runs from `open` until the
/// feed is destroyed, which closes the pipe and lets the feeder end by itself.
class VcamFeed final : public webrtc::CameraFeed {
 public:
  /// Null when `feeder` isn't there to run.
  static std::unique_ptr<VcamFeed> open(const fs::path& feeder);
  ~VcamFeed() override;

  /// Copies the frame, and never waits for the feeder: only for the moment that the thread takes a waiting frame.
  void write_bgra(std::span<const std::uint8_t> bytes) override;

 private:
  struct Frame {
    std::vector<std::uint8_t> pixels;
    std::uint32_t bytes_per_row = 0;
  };
  struct Waiting {
    Frame frame;
    bool present = false;
  };

  VcamFeed(fs::path feeder, EventFd wake);
  void run(std::stop_token stop);

  const fs::path feeder_;
  const EventFd wake_;
  Guarded<Waiting> waiting_;
  std::jthread thread_;
};

}  // namespace velnor::camera_ext
