#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace velnor::hub {
class Permissions;
}

namespace velnor::webrtc {

/// Names the client whose camera may reach this host through a session's peers. The session fills it once the client
/// is admitted; until then, and whenever the client lacks the `camera` permission, its frames are dropped.
class CameraPrincipal {
 public:
  /// Replaces any earlier client.
  void admit(std::string client_id);
  /// Asked for each frame, so a change of permission counts from the next one. Never prompts.
  bool allows(const hub::Permissions& permissions) const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> client_id_;
};

}  // namespace velnor::webrtc
