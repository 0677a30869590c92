#include "terminal/command/command_run.hpp"

#include <fcntl.h>

#include <csignal>

#include "base/crypto.hpp"
#include "base/env.hpp"
#include "base/poll.hpp"
#include "base/text.hpp"
#include "terminal/command/capped_output.hpp"
#include "terminal/environment.hpp"
#include "terminal/reading.hpp"

namespace velnor::terminal {
namespace {

/// All that a pipe can hold. A process that left the group may keep the pipe open, and write without end.
constexpr std::size_t kMaxLastOutput = 1 << 20;
constexpr std::size_t kMaxCwdBytes = 64 << 10;

Result<Pipe> make_output_pipe() {
  Pipe pipe = TRY(make_pipe());
  if (::fcntl(pipe.read.get(), F_SETFL, O_NONBLOCK) != 0) return fail_errno();
  return pipe;
}

process::Command shell_command(const std::string& command, const fs::path& cwd, const fs::path& cwd_file) {
  const std::string script =
      fmt::format("{}\n__velnor_status=$?\ncommand pwd > {} 2>/dev/null\nexit $__velnor_status\n", command,
                  quote(cwd_file.native()));
  return with_utf8_locale({{env::login_shell(), "-l", "-c", script}, {{"TERM", "dumb"}}, cwd});
}

std::optional<std::string> read_cwd(const fs::path& file) {
  const std::string content = fsutil::read_file(file, kMaxCwdBytes).value_or("");
  const std::string_view cwd = text::trim_end(content);
  return cwd.empty() || !text::is_utf8(cwd) ? std::nullopt : std::optional<std::string>(cwd);
}

}  // namespace

Result<CommandWait> CommandRun::start(const std::string& command, const fs::path& cwd) {
  if (command.contains('\0')) return fail("spawn command: the command line holds a NUL byte");
  auto folder = TRY(fsutil::TempDir::create(), "spawn command");
  const fs::path cwd_file = folder.path() / fmt::format("velnor-cwd-{}", crypto::uuid_v4());
  Pipe out = TRY(make_output_pipe(), "take stdout");
  Pipe err = TRY(make_output_pipe(), "take stderr");
  EventFd stopping = TRY(EventFd::create(), "spawn command");
  auto shell = TRY(
      process::Child::spawn(shell_command(command, cwd, cwd_file), {.out = out.write.get(), .err = err.write.get()}),
      "spawn command");
  return CommandWait(
      std::shared_ptr<CommandRun>(new CommandRun(command, std::move(stopping))),
      {std::move(folder), cwd_file, std::move(out.read), std::move(err.read), std::move(shell), Instant::clock::now()});
}

std::vector<std::string> CommandRun::tail(std::size_t lines) const { return preview_lines(live_.copy().view(), lines); }

void CommandRun::stop() {
  stopped_ = true;
  stopping_.raise();
}

CommandOutcome CommandWait::wait(Duration timeout) && {
  Process process = std::move(process_);
  std::array fds{pollfd{process.out.get(), POLLIN, 0}, pollfd{process.err.get(), POLLIN, 0},
                 pollfd{process.shell.pidfd(), POLLIN, 0}, pollfd{run_->stopping_.get(), POLLIN, 0}};
  std::array<CappedOutput, 2> streams;
  const auto collect = [&](std::size_t limit) {
    for (std::size_t i = 0; i < streams.size(); ++i) {
      read_ready(fds[i], limit, [&](std::string_view bytes) {
        streams[i].push(bytes);
        run_->live_.lock()->append(bytes);
      });
    }
  };

  const Instant deadline = Instant::clock::now() + timeout;
  const auto is_over = [&] { return fds[2].revents != 0 || run_->stopped_; };
  do {
    poll_until(fds, deadline);
    collect(kChunkBytes);
  } while (!is_over() && Instant::clock::now() < deadline);
  const bool timed_out = !is_over();

  process.shell.signal(SIGKILL);
  const process::ExitStatus status = process.shell.wait();
  collect(kMaxLastOutput);
  const auto& [out, err] = streams;
  return {.out = out.text(),
          .err = err.text(),
          .out_truncated = out.truncated(),
          .err_truncated = err.truncated(),
          .cwd = read_cwd(process.cwd_file),
          .exit_code = status.code,
          .duration = std::chrono::floor<std::chrono::milliseconds>(Instant::clock::now() - process.started),
          .timed_out = timed_out,
          .stopped = run_->stopped_};
}

}  // namespace velnor::terminal
