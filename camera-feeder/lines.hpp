#pragma once

#include <fmt/format.h>
#include <unistd.h>

#include <string>

namespace velnor::camera_feeder {

/// One line on standard error, in one write, which the host reads and keeps in its own log. Its result is ignored.
inline void say(std::string_view text) {
  const std::string line = fmt::format("velnor-camera-feeder: {}\n", text);
  [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

template <class... Args>
void say(fmt::format_string<Args...> format, Args&&... args) {
  say(std::string_view(fmt::format(format, std::forward<Args>(args)...)));
}

}  // namespace velnor::camera_feeder
