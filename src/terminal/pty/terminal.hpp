#pragma once

#include <memory>
#include <thread>
#include <vector>

#include "base/event_fd.hpp"
#include "base/process.hpp"
#include "terminal/pty/pty.hpp"
#include "terminal/pty/scrollback.hpp"

namespace velnor::terminal {

class Terminal;

/// A terminal, and the subscription to what it prints.
struct OpenTerminal {
  std::shared_ptr<Terminal> terminal;
  TerminalOutput output;
};

/// One interactive program on a pseudo-terminal. Any thread may use it, and no method waits for the program.
///
/// A thread of its own moves the bytes, and is alone in signalling and reaping the program. Destroying the terminal
/// kills the program and joins that thread.
class Terminal {
 public:
  /// The user's login shell.
  static Result<OpenTerminal> spawn(TerminalSize size);
  /// Runs in the home folder, as an xterm with a UTF-8 locale.
  static Result<OpenTerminal> spawn_command(TerminalSize size, process::Command command);

  /// Keeps what the program has no room for yet, and fails when that has become too much.
  Result<> write(std::string_view bytes);
  Result<> resize(TerminalSize size);
  /// As it was asked for; the pseudo-terminal itself has at least one cell.
  TerminalSize size() const { return line_.lock()->size; }
  const fs::path& tty() const { return tty_; }

  /// The job in front, unless that is the program itself.
  std::optional<std::string> busy() const;
  /// Kills the program's process group. The subscriber then gets its last output and the exit.
  void kill() { thread_.request_stop(); }
  bool exited() const { return scrollback_->finished(); }

  TerminalOutput subscribe() { return TerminalOutput(scrollback_); }
  void unsubscribe() { scrollback_->unsubscribe(); }
  std::string scrollback() const { return scrollback_->last(Scrollback::kCapacity); }
  std::vector<std::string> tail(std::size_t lines) const;

 private:
  struct Line {
    /// Empty once the program has ended.
    std::optional<Pty> pty;
    TerminalSize size;
    std::string unwritten = {};

    Result<> flush();
  };

  Terminal(Pty pty, TerminalSize size, pid_t pid, EventFd wakeup);
  void run(std::stop_token stop, process::Child child);

  const pid_t pid_;
  const fs::path tty_;
  const std::shared_ptr<const EventFd> wakeup_;
  const std::shared_ptr<Scrollback> scrollback_;
  Guarded<Line> line_;
  std::jthread thread_;
};

}  // namespace velnor::terminal
