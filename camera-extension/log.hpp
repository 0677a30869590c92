#pragma once

#include <fmt/format.h>
#include <unistd.h>

#include <string>

/// The service's log: one line on standard error for each message, which the user's service manager keeps.
namespace velnor::camera_service {

/// One line on standard error, "<program>: <text>", in one write so that lines of two threads never mix. Its result
/// is ignored: there is nowhere else to say it. The feeder writes its lines the same way.
inline void write_line(std::string_view program, std::string_view text) {
  const std::string line = fmt::format("{}: {}\n", program, text);
  [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

/// Fault: the camera is unavailable. Error: one client, frame or request went wrong. Info: producers come and go.
enum class Level { fault, error, info };

inline void say(Level level, std::string_view text) {
  const char* tag = level == Level::fault ? "fault: " : level == Level::error ? "error: " : "";
  write_line("velnor-camera", fmt::format("{}{}", tag, text));
}

template <class... Args>
void say(Level level, fmt::format_string<Args...> format, Args&&... args) {
  say(level, std::string_view(fmt::format(format, std::forward<Args>(args)...)));
}

}  // namespace velnor::camera_service
