#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "base/fsutil.hpp"
#include "base/unique_fd.hpp"

namespace velnor::terminal {

struct TerminalSize {
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;

  TerminalSize at_least_one() const;
  bool operator==(const TerminalSize&) const = default;
};

/// The host's side of a pseudo-terminal. Nothing here blocks. Destroying it hangs up on the other side.
class Pty {
 public:
  static Result<Pty> open(TerminalSize size);

  int fd() const { return master_.get(); }
  /// The other side's device.
  const fs::path& tty() const { return tty_; }

  /// Gives the number of bytes that there was room for.
  Result<std::size_t> write_some(std::string_view bytes) const;
  Result<> resize(TerminalSize size) const;
  std::optional<pid_t> foreground_group() const;

 private:
  Pty(UniqueFd master, fs::path tty) : master_(std::move(master)), tty_(std::move(tty)) {}

  UniqueFd master_;
  fs::path tty_;
};

/// What a process group is running, for a person to read: "vim notes.txt".
std::string job_label(pid_t group);

}  // namespace velnor::terminal
