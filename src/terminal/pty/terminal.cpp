#include "terminal/pty/terminal.hpp"

#include <csignal>

#include "base/env.hpp"
#include "base/poll.hpp"
#include "base/thread.hpp"
#include "terminal/environment.hpp"
#include "terminal/reading.hpp"
#include "terminal/text/plain_lines.hpp"

namespace velnor::terminal {
namespace {

constexpr std::size_t kMaxUnwritten = 4 << 20;
/// More than the kernel holds for a pseudo-terminal. A job that the program left behind may write without end.
constexpr std::size_t kMaxLastOutput = 128 << 10;
static_assert(Scrollback::kMaxUnread + kMaxLastOutput + 2 * kChunkBytes <= Scrollback::kCapacity);

}  // namespace

Result<OpenTerminal> Terminal::spawn(TerminalSize size) { return spawn_command(size, {{env::login_shell(), "-l"}}); }

Result<OpenTerminal> Terminal::spawn_command(TerminalSize size, process::Command command) {
  Pty pty = TRY(Pty::open(size), "open pty");
  EventFd wakeup = TRY(EventFd::create(), "open pty");
  command.env["TERM"] = "xterm-256color";
  command.env["COLORTERM"] = "truecolor";
  std::error_code ignored;
  if (const auto home = env::home_dir(); home && fs::is_directory(*home, ignored)) command.cwd = *home;
  auto child = TRY(process::Child::spawn(with_utf8_locale(std::move(command)), {.terminal = pty.tty()}), "spawn shell");

  const std::shared_ptr<Terminal> terminal(new Terminal(std::move(pty), size, child.pid(), std::move(wakeup)));
  OpenTerminal opened{terminal, terminal->subscribe()};
  terminal->thread_ = start_thread("velnor-pty", [self = terminal.get(), child = std::move(child)](auto stop) mutable {
    self->run(stop, std::move(child));
  });
  return opened;
}

Terminal::Terminal(Pty pty, TerminalSize size, pid_t pid, EventFd wakeup)
    : pid_(pid),
      tty_(pty.tty()),
      wakeup_(std::make_shared<EventFd>(std::move(wakeup))),
      scrollback_(std::make_shared<Scrollback>([wakeup = wakeup_] { wakeup->raise(); })),
      line_({std::move(pty), size}) {}

/// The end is told by the process, not by the stream: a background job keeps that open after its shell has gone.
void Terminal::run(std::stop_token stop, process::Child child) {
  const std::stop_callback wake_to_stop(stop, [this] { wakeup_->raise(); });
  const auto record = [this](std::string_view bytes) { scrollback_->append(bytes); };
  pollfd stream{line_.lock()->pty->fd(), POLLIN, 0};

  while (!stop.stop_requested()) {
    const bool reading = scrollback_->has_room();
    const bool writing = !line_.lock()->unwritten.empty();
    std::array fds{pollfd{reading ? stream.fd : -1, POLLIN, 0}, pollfd{writing ? stream.fd : -1, POLLOUT, 0},
                   pollfd{wakeup_->get(), POLLIN, 0}, pollfd{child.pidfd(), POLLIN, 0}};
    poll_until(fds);
    const auto& [readable, writable, woken, ended] = fds;
    if (ended.revents != 0) break;
    if (woken.revents != 0) wakeup_->clear();
    if (readable.revents != 0) read_ready(stream, 1, record);
    if (writable.revents != 0) {
      const auto line = line_.lock();
      if (writable.revents != POLLOUT || !line->flush()) line->unwritten.clear();
    }
  }

  child.signal(SIGKILL);
  read_ready(stream, kMaxLastOutput, record);
  line_.lock()->pty.reset();
  const process::ExitStatus status = child.wait();
  scrollback_->finish({status.code.value_or(128 + status.signal)});
}

Result<> Terminal::Line::flush() {
  unwritten.erase(0, TRY(pty->write_some(unwritten)));
  return {};
}

Result<> Terminal::write(std::string_view bytes) {
  const auto line = line_.lock();
  if (!line->pty) return fail("write to pty: the program has ended");
  if (line->unwritten.size() + bytes.size() > kMaxUnwritten) return fail("write to pty: the program is not reading");
  line->unwritten += bytes;
  TRY(line->flush(), "write to pty");
  if (!line->unwritten.empty()) wakeup_->raise();
  return {};
}

Result<> Terminal::resize(TerminalSize size) {
  const auto line = line_.lock();
  if (!line->pty) return fail("resize pty: the program has ended");
  TRY(line->pty->resize(size), "resize pty");
  line->size = size;
  return {};
}

std::optional<std::string> Terminal::busy() const {
  const auto group = line_.lock()->pty.and_then(&Pty::foreground_group);
  return group == pid_ ? std::nullopt : group.transform(job_label);
}

std::vector<std::string> Terminal::tail(std::size_t lines) const {
  return preview_lines(scrollback_->last(kPreviewBytes), lines);
}

}  // namespace velnor::terminal
