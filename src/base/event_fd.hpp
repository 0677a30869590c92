#pragma once

#include <sys/eventfd.h>

#include "base/unique_fd.hpp"

namespace velnor {

/// Rouses a thread that waits in `poll`. Any thread may raise it, and it stays readable until it is cleared.
class EventFd {
 public:
  static Result<EventFd> create() {
    UniqueFd fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!fd) return fail_errno("creating an event descriptor");
    return EventFd(std::move(fd));
  }

  int get() const { return fd_.get(); }
  void raise() const { ::eventfd_write(get(), 1); }
  void clear() const {
    eventfd_t ignored = 0;
    ::eventfd_read(get(), &ignored);
  }

 private:
  explicit EventFd(UniqueFd fd) : fd_(std::move(fd)) {}

  UniqueFd fd_;
};

}  // namespace velnor
