#pragma once

#include <memory>
#include <mutex>
#include <thread>

#include "app/core.hpp"
#include "camera_ext/activation.hpp"
#include "camera_ext/status.hpp"
#include "camera_ext/vcam_feed.hpp"
#include "hub/ports.hpp"

namespace velnor::app {

/// The virtual camera: the service that offers a client's webcam to this computer's programs, the feed that carries
/// frames to it, and their commands.
class VirtualCamera final : private hub::CapabilityProbe {
 public:
  VirtualCamera(Core& core, const Clock& clock);

  /// Whether the feeder is installed, and so whether there is a feed.
  bool feeder_present() const { return feeder_present_; }
  /// Where the peers' decoders write a client's webcam; null when the feeder isn't installed. The first call, when a
  /// client's camera first arrives, starts the feed's thread.
  webrtc::CameraFeed* feed();

 private:
  bool is_capable() override { return feeder_present_; }

  camera_ext::CameraExtState state_;
  const bool feeder_present_;
  camera_ext::Activation activation_;
  std::once_flag feed_opened_;
  std::unique_ptr<camera_ext::VcamFeed> feed_;
  /// Learns at start whether the camera is offered, and starts it again when it was wanted but is gone.
  std::jthread first_look_;
  Subscription feeder_probe_;
};

}  // namespace velnor::app
