#pragma once

#include <poll.h>

#include <span>

#include "base/clock.hpp"

namespace velnor {

/// Waits until one of the descriptors is ready. False when the deadline came first.
bool poll_until(std::span<pollfd> fds, Instant deadline = Instant::max());

}  // namespace velnor
