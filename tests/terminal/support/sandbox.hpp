#pragma once

#include "support/testing.hpp"

namespace velnor::testing {

/// A home folder and a tmux server of the test's own. Its login shell is bash, which prints a banner and then prompts
/// with "ready>". It changes the environment, so declare it before anything that starts a thread.
class ShellSandbox {
 public:
  static constexpr std::string_view kPrompt = "ready>";

  ShellSandbox();
  ~ShellSandbox();

  const fs::path& home() const { return home_.path(); }
  /// Runs tmux against the sandbox's server, and gives what it printed.
  std::string tmux(std::vector<std::string> arguments) const;
  /// Starts a session, and waits until its pane runs `program`.
  void start_session(const std::string& name, const std::string& program) const;
  std::vector<std::string> session_names() const;

 private:
  fsutil::TempDir home_ = temp_dir();
  ScopedEnv home_variable_{"HOME", home().native()};
  ScopedEnv shell_{"SHELL", "/bin/bash"};
  ScopedEnv no_configuration_{"XDG_CONFIG_HOME", std::nullopt};
  ScopedEnv no_outer_tmux_{"TMUX", std::nullopt};
};

/// Zombies too.
bool has_children();
std::size_t count_descriptors();

}  // namespace velnor::testing
