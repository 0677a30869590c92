#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/fsutil.hpp"
#include "base/unique_fd.hpp"

/// Child processes. Arguments are passed as they are, never through a shell.
namespace velnor::process {

struct Command {
  /// The first is the program, looked up on PATH when it has no slash.
  std::vector<std::string> argv;
  /// Changes to the inherited environment. No value removes the variable.
  std::map<std::string, std::optional<std::string>> env = {};
  fs::path cwd = {};
};

/// Descriptors for the child's standard streams; -1 stands for /dev/null. It inherits no others.
struct Stdio {
  int in = -1;
  int out = -1;
  int err = -1;
  /// A terminal's device, in place of the three. It becomes the child's controlling terminal.
  fs::path terminal = {};
};

struct ExitStatus {
  /// Empty when a signal ended the process.
  std::optional<int> code;
  int signal = 0;

  bool success() const { return code == 0; }
};

/// A running process that leads a session and process group of its own, and starts with default signal handling.
/// Destroying it kills the group, unless the child was already reaped. One thread at a time may use it.
class Child {
 public:
  static Result<Child> spawn(const Command& command, const Stdio& stdio = {});

  Child(Child&&) noexcept = default;
  ~Child();

  pid_t pid() const { return pid_; }
  /// Becomes readable when the process has ended.
  int pidfd() const { return pidfd_.get(); }

  /// Signals the whole group. Does nothing once the child is reaped, as the number may then be another's.
  void signal(int number) const;
  ExitStatus wait();
  std::optional<ExitStatus> wait_for(Duration timeout);

 private:
  Child(pid_t pid, UniqueFd pidfd) : pid_(pid), pidfd_(std::move(pidfd)) {}

  pid_t pid_;
  UniqueFd pidfd_;
  std::optional<ExitStatus> status_;
};

struct Output {
  ExitStatus status;
  std::string out;
  std::string err;
};

/// Runs a command to its end and collects up to 16 MiB of each stream. Past `timeout` the command is killed and the
/// error's code is `std::errc::timed_out`.
Result<Output> run(const Command& command, Duration timeout);

/// Starts a program that lives on by itself, such as a browser.
Result<> spawn_detached(const Command& command, const Stdio& stdio = {});

bool is_executable(const fs::path& file);
/// Looks a program up on PATH. A name with a slash is only checked.
std::optional<fs::path> find_program(std::string_view name);

}  // namespace velnor::process
