#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "base/event_fd.hpp"
#include "base/guarded.hpp"
#include "base/process.hpp"
#include "terminal/text/byte_ring.hpp"
#include "terminal/text/plain_lines.hpp"

namespace velnor::terminal {

struct CommandOutcome {
  std::string out;
  std::string err;
  bool out_truncated = false;
  bool err_truncated = false;
  /// Where the command ended; unknown if it ended the shell itself.
  std::optional<std::string> cwd;
  /// Empty when a signal ended the shell.
  std::optional<int> exit_code;
  std::chrono::milliseconds duration{};
  bool timed_out = false;
  bool stopped = false;
};

class CommandWait;

/// One command line in the user's login shell, without a terminal. This is the side for onlookers, on any thread.
class CommandRun {
 public:
  static Result<CommandWait> start(const std::string& command, const fs::path& cwd);

  const std::string& command() const { return command_; }
  /// Of both streams together.
  std::vector<std::string> tail(std::size_t lines) const;
  /// Has the wait kill the command.
  void stop();

 private:
  friend class CommandWait;
  CommandRun(std::string command, EventFd stopping) : command_(std::move(command)), stopping_(std::move(stopping)) {}

  const std::string command_;
  const EventFd stopping_;
  std::atomic<bool> stopped_ = false;
  Guarded<ByteRing> live_{ByteRing(kPreviewBytes)};
};

/// The side that owns the process. It is the wait that collects the output, so begin it at once. Destroying this kills
/// the command.
class CommandWait {
 public:
  const std::shared_ptr<CommandRun>& run() const { return run_; }

  /// Blocks until the shell ends, is stopped or runs out of time, then kills all that is left of its process group.
  CommandOutcome wait(Duration timeout) &&;

 private:
  friend class CommandRun;
  struct Process {
    fsutil::TempDir folder;
    fs::path cwd_file;
    UniqueFd out;
    UniqueFd err;
    process::Child shell;
    Instant started;
  };

  CommandWait(std::shared_ptr<CommandRun> run, Process process) : run_(std::move(run)), process_(std::move(process)) {}

  std::shared_ptr<CommandRun> run_;
  Process process_;
};

}  // namespace velnor::terminal
