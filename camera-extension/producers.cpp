#include "producers.hpp"

#include <charconv>
#include <cstring>
#include <string_view>
#include <system_error>

#include "camera_ext/camera_ids.hpp"

namespace velnor::camera_service {

namespace fs = std::filesystem;

fs::path installed_feeder() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return self.parent_path() / camera_ext::kFeederProgram;
}

bool runs_program(pid_t pid, const fs::path& feeder) {
  std::error_code error;
  // A program deleted or replaced since it started reads as "… (deleted)", which matches nothing.
  const fs::path running = fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "exe", error);
  if (error) return false;
  const fs::path expected = fs::canonical(feeder, error);
  if (error) return false;
  return running == expected;
}

std::optional<pid_t> parse_pid(const char* text) {
  if (text == nullptr) return std::nullopt;
  const std::string_view digits(text);
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (error != std::errc{} || end != digits.data() + digits.size() || pid <= 0) return std::nullopt;
  return pid;
}

}  // namespace velnor::camera_service
