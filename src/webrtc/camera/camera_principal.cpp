#include "webrtc/camera/camera_principal.hpp"

#include "hub/permissions/permissions.hpp"

namespace velnor::webrtc {

void CameraPrincipal::admit(std::string client_id) {
  const std::lock_guard lock(mutex_);
  client_id_ = std::move(client_id);
}

bool CameraPrincipal::allows(const hub::Permissions& permissions) const {
  const std::lock_guard lock(mutex_);
  return client_id_ && permissions.permits_quiet(*client_id_, protocol::Resource::camera);
}

}  // namespace velnor::webrtc
