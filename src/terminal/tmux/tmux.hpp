#pragma once

#include <atomic>

#include "base/guarded.hpp"
#include "base/process.hpp"
#include "terminal/tmux/formats.hpp"

namespace velnor::terminal::tmux {

/// The user's tmux program, and through it their tmux server. A method that asks tmux blocks, and one that can't fail
/// gives an empty answer when tmux doesn't answer.
struct Tmux {
  std::string path;
  /// `TMUX_TMPDIR` as the login shell has it.
  std::optional<std::string> tmpdir;
  std::optional<Version> version;

  std::vector<Session> sessions() const;
  SessionsByTty sessions_by_tty() const;
  /// A session that tmux wouldn't answer about is missing.
  PaneViews pane_views(std::span<const std::string> names) const;

  Result<> create_session(const std::string& name, const fs::path& cwd) const;
  void kill_session(const std::string& name) const;

  /// The client to run on a pseudo-terminal.
  process::Command attach_command(const std::string& name) const;
  /// Whether a client can leave a window's size to the other clients.
  bool can_ignore_size() const { return version >= Version{3, 2}; }
};

/// What a person types to join a session. `program` is a word of the shell.
std::string attach_command_line(const std::optional<Tmux>& tmux, const std::string& name,
                                std::string_view program = "tmux");

/// Asks the login shell for tmux, as the host's own `PATH` may be shorter, and remembers the answer.
class Locator {
 public:
  /// The first call blocks, and others wait for it.
  std::optional<Tmux> tmux();
  Result<Tmux> require();
  /// Doesn't wait for a search in progress.
  void forget() { stale_ = true; }

 private:
  std::atomic<bool> stale_ = true;
  Guarded<std::optional<Tmux>> found_;
};

}  // namespace velnor::terminal::tmux
