#pragma once

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>

#include "base/function_ref.hpp"

namespace velnor::terminal {

inline constexpr std::size_t kChunkBytes = 8192;

/// Hands on what a non-blocking descriptor has ready, in chunks, until there is no more or `limit` is reached. At the
/// end of the stream the descriptor is no longer polled.
inline void read_ready(pollfd& source, std::size_t limit, FunctionRef<void(std::string_view)> take) {
  std::array<char, kChunkBytes> buffer;
  for (std::size_t total = 0; source.fd >= 0 && total < limit;) {
    const ssize_t size = ::read(source.fd, buffer.data(), buffer.size());
    if (size <= 0) {
      if (size == 0 || errno != EAGAIN) source.fd = -1;
      return;
    }
    take({buffer.data(), static_cast<std::size_t>(size)});
    total += static_cast<std::size_t>(size);
  }
}

}  // namespace velnor::terminal
