#pragma once

#include <mutex>

#include "terminal/pty/terminal.hpp"
#include "terminal/tmux/tmux.hpp"

namespace velnor::terminal {

/// What runs on a shell's pseudo-terminal.
struct Backing {
  enum class Kind {
    /// The login shell itself.
    pty,
    /// A client of a tmux session that was there before, and outlives the shell.
    joined,
    /// A client of a tmux session that was made for the shell, and ends with it.
    owned,
  };

  Kind kind = Kind::pty;
  std::optional<std::string> session = {};
};

struct StartedShell {
  OpenTerminal open;
  Backing backing;
};

/// What a new tmux session is to be called.
struct Naming {
  std::string owner_name;
  /// Sessions of listed shells. One that has ended is still taken: closing its shell would end its namesake.
  std::vector<std::string> taken;
};

/// Starts shells, in tmux or without. Every call blocks.
class Launcher {
 public:
  explicit Launcher(tmux::Locator& locator) : locator_(locator) {}

  /// Falls back to a plain shell when tmux is missing or fails.
  Result<StartedShell> spawn_fresh_shell(TerminalSize size, const Naming& naming, bool in_tmux);
  Result<StartedShell> join_session(TerminalSize size, const std::string& session);

 private:
  Result<StartedShell> spawn_in_tmux(const tmux::Tmux& tmux, TerminalSize size, const Naming& naming);

  tmux::Locator& locator_;
  std::once_flag swept_;
};

}  // namespace velnor::terminal
