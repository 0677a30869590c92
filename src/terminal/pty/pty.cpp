#include "terminal/pty/pty.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "base/text.hpp"

namespace velnor::terminal {
namespace {

constexpr std::size_t kMaxLabelChars = 80;

/// Without this, erasing in a line that the kernel edits takes one byte of a character.
Result<> declare_utf8(int master) {
  termios modes{};
  if (::tcgetattr(master, &modes) != 0) return fail_errno();
  modes.c_iflag |= IUTF8;
  if (::tcsetattr(master, TCSANOW, &modes) != 0) return fail_errno();
  return {};
}

}  // namespace

TerminalSize TerminalSize::at_least_one() const {
  return {std::max<std::uint16_t>(cols, 1), std::max<std::uint16_t>(rows, 1)};
}

Result<Pty> Pty::open(TerminalSize size) {
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  std::array<char, 64> tty{};
  if (!master || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0 ||
      ::ptsname_r(master.get(), tty.data(), tty.size()) != 0) {
    return fail_errno();
  }
  TRY(declare_utf8(master.get()));
  Pty pty(std::move(master), tty.data());
  TRY(pty.resize(size));
  return pty;
}

Result<std::size_t> Pty::write_some(std::string_view bytes) const {
  const ssize_t size = ::write(fd(), bytes.data(), bytes.size());
  if (size < 0 && errno != EAGAIN) return fail_errno();
  return static_cast<std::size_t>(std::max<ssize_t>(size, 0));
}

Result<> Pty::resize(TerminalSize size) const {
  const auto [cols, rows] = size.at_least_one();
  const winsize window{.ws_row = rows, .ws_col = cols, .ws_xpixel = 0, .ws_ypixel = 0};
  if (::ioctl(fd(), TIOCSWINSZ, &window) != 0) return fail_errno();
  return {};
}

std::optional<pid_t> Pty::foreground_group() const {
  const pid_t group = ::tcgetpgrp(fd());
  return group > 0 ? std::optional(group) : std::nullopt;
}

std::string job_label(pid_t group) {
  const std::string arguments = fsutil::read_file(fmt::format("/proc/{}/cmdline", group)).value_or("");
  std::string label;
  for (const std::string_view argument : text::split(arguments, '\0')) {
    if (argument.empty()) continue;
    label += label.empty() ? fs::path(argument).filename().string() : fmt::format(" {}", argument);
  }
  if (label.empty()) return fmt::format("process {}", group);
  label = text::to_utf8_lossy(label);
  const std::string_view start = text::first_chars(label, kMaxLabelChars);
  return start.size() == label.size() ? label : fmt::format("{}…", start);
}

}  // namespace velnor::terminal
