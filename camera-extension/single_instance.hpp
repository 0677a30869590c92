#pragma once

#include <optional>

namespace velnor::camera_service {

/// The one camera of this user: a second would offer a second device of the same identity. The claim is a lock on
/// `$XDG_RUNTIME_DIR/velnor-camera.pid`, which holds the running service's pid and goes with the process.
class SingleInstance {
 public:
  static std::optional<SingleInstance> claim();

  SingleInstance(SingleInstance&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  SingleInstance& operator=(SingleInstance&&) = delete;
  ~SingleInstance();

 private:
  explicit SingleInstance(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace velnor::camera_service
