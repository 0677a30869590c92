#pragma once

#include "base/json.hpp"
#include "terminal/tmux/tmux.hpp"

/// Joining a tmux session from a terminal emulator on this computer.
namespace velnor::terminal::tmux {

struct TerminalApp {
  std::string name;
  std::string path;
  JSON_FIELDS(name, path)
};

/// The known emulators that are on `PATH`.
std::vector<TerminalApp> installed_terminal_apps();

/// Blocks until the new window is about to attach. Without an `app_path` that is still installed, it uses the system's
/// default emulator, else any that is.
Result<> open_in_terminal_app(const Tmux& tmux, const std::string& session, const std::optional<std::string>& app_path);

}  // namespace velnor::terminal::tmux
