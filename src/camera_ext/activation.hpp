#pragma once

#include <optional>
#include <string>

#include "base/fsutil.hpp"
#include "base/work_queue.hpp"
#include "camera_ext/status.hpp"

namespace velnor::hub {
class Hub;
}

namespace velnor::camera_ext {

enum class Request { activate, deactivate };

/// Starts and stops the camera service. Where the user has a service manager, the camera is a user service that starts
/// with the session; elsewhere it is a program of its own, which outlives Velnor and is started again by Velnor's next
/// run while the camera is wanted. Either way it is this user's one camera: a second start finds it running.
class Activation {
 public:
  /// The detached service writes its log into `log_dir`.
  Activation(hub::Hub& hub, CameraExtState& state, fs::path log_dir);

  /// Never waits: the work is done on "camera-ext", and its outcome shows in the state and its event.
  void submit(Request request);

 private:
  void handle(Request request, std::stop_token stop);
  Result<> start_service();
  Result<> stop_service();
  /// Refreshes until the phase says the request is done, for a few seconds at most.
  void settle(Request request, std::stop_token stop);

  hub::Hub& hub_;
  CameraExtState& state_;
  const fs::path log_dir_;
  WorkQueue<Request> queue_;
};

/// The user service's unit, which runs `service`.
std::string service_unit(const fs::path& service);

/// Whether a user service manager runs in this session: its socket is in the runtime folder.
bool has_user_manager();

/// The detached service, by the pid that it keeps in the runtime folder; only a process that runs `service` counts.
std::optional<pid_t> running_service(const fs::path& service);

}  // namespace velnor::camera_ext
