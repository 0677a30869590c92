#pragma once

#include <atomic>
#include <string_view>

#include "base/fsutil.hpp"
#include "platform/shell.hpp"

namespace velnor::shell {

/// Starts the program in the tray, as at login.
inline constexpr std::string_view kAutostartArgument = "--autostart";

/// The two ways in which the program ends. Either first stops every service in order. Any thread.
class Lifecycle {
 public:
  Lifecycle(platform::Shell& shell, fs::path program) : shell_(shell), program_(std::move(program)) {}

  void quit() { shell_.quit(); }
  void restart() {
    restarts_ = true;
    quit();
  }
  bool restarts() const { return restarts_; }

  /// Where the program was when it started. After an update, that is where the new one is.
  const fs::path& program() const { return program_; }

 private:
  platform::Shell& shell_;
  const fs::path program_;
  std::atomic<bool> restarts_ = false;
};

}  // namespace velnor::shell
