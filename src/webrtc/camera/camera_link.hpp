#pragma once

#include <memory>

#include "hub/hub.hpp"
#include "webrtc/camera/camera_inflow.hpp"
#include "webrtc/camera/camera_principal.hpp"

namespace velnor::webrtc {

/// What a peer needs to take in its client's camera. The session and all its peers share the principal.
struct CameraLink {
  hub::Hub hub;
  std::shared_ptr<const CameraPrincipal> principal;
  CameraInflow& inflow;
};

}  // namespace velnor::webrtc
