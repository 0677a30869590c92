#include "base/poll.hpp"

#include <algorithm>
#include <cerrno>

namespace velnor {

bool poll_until(std::span<pollfd> fds, Instant deadline) {
  while (true) {
    const Instant now = Instant::clock::now();
    const Duration left = std::max(deadline, now) - now;
    const timespec timeout{left / 1s, (left % 1s) / 1ns};
    const int ready = ::ppoll(fds.data(), fds.size(), deadline == Instant::max() ? nullptr : &timeout, nullptr);
    if (ready >= 0 || errno != EINTR) return ready > 0;
  }
}

}  // namespace velnor
