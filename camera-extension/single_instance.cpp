#include "single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "camera_ext/camera_ids.hpp"

namespace velnor::camera_service {

std::optional<SingleInstance> SingleInstance::claim() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string file =
      std::string(runtime && *runtime ? runtime : "/tmp") + "/" + std::string(camera_ext::kServiceProgram) + ".pid";
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return SingleInstance(-1);  // Without a place for the lock, run unguarded rather than not at all.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const auto written = ::pwrite(fd, pid.data(), pid.size(), 0);
  }
  return SingleInstance(fd);
}

SingleInstance::~SingleInstance() {
  if (fd_ < 0) return;
  [[maybe_unused]] auto emptied = ::ftruncate(fd_, 0);
  ::close(fd_);
}

}  // namespace velnor::camera_service
