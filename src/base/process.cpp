#include "base/process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>

#include "base/env.hpp"
#include "base/poll.hpp"
#include "base/utility.hpp"

namespace velnor::process {
namespace {

constexpr std::size_t kMaxOutput = 16 << 20;

std::vector<std::string> environment_of(const Command& command) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    if (!command.env.contains(std::string(text.substr(0, text.find('='))))) entries.emplace_back(text);
  }
  for (const auto& [name, value] : command.env) {
    if (value) entries.push_back(name + '=' + *value);
  }
  return entries;
}

std::vector<char*> c_strings(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& string : strings) pointers.push_back(const_cast<char*>(string.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

void set_up_files(posix_spawn_file_actions_t& actions, const Command& command, const Stdio& stdio) {
  const char* const device = stdio.terminal.empty() ? "/dev/null" : stdio.terminal.c_str();
  for (int target = 0; const int source : {stdio.in, stdio.out, stdio.err}) {
    if (source < 0) {
      ::posix_spawn_file_actions_addopen(&actions, target++, device, O_RDWR, 0);
    } else {
      ::posix_spawn_file_actions_adddup2(&actions, source, target++);
    }
  }
  ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  if (!command.cwd.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, command.cwd.c_str());
}

void set_up_session(posix_spawnattr_t& attributes) {
  sigset_t signals;
  ::sigfillset(&signals);
  ::posix_spawnattr_setsigdefault(&attributes, &signals);
  ::sigemptyset(&signals);
  ::posix_spawnattr_setsigmask(&attributes, &signals);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

/// Reads what a polled pipe has ready, and stops watching it at its end.
void collect(pollfd& pipe, std::string& into) {
  if (pipe.revents == 0) return;
  std::array<char, 65536> buffer;
  const ssize_t size = TEMP_FAILURE_RETRY(::read(pipe.fd, buffer.data(), buffer.size()));
  if (size <= 0) {
    pipe.fd = -1;
    return;
  }
  into.append(buffer.data(), std::min(static_cast<std::size_t>(size), kMaxOutput - into.size()));
}

}  // namespace

Result<Child> Child::spawn(const Command& command, const Stdio& stdio) {
  if (command.argv.empty()) return fail("no program to start");
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attributes);
  const ScopeExit release([&] {
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
  });
  set_up_files(actions, command, stdio);
  set_up_session(attributes);

  const std::string& program = command.argv.front();
  const auto environment = environment_of(command);
  pid_t pid = 0;
  if (const int error = ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, c_strings(command.argv).data(),
                                       c_strings(environment).data())) {
    return std::unexpected(Error(std::error_code(error, std::generic_category())).context("starting {}", program));
  }
  UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!pidfd) {
    auto failure = fail_errno("watching {}", program);
    ::kill(-pid, SIGKILL);
    TEMP_FAILURE_RETRY(::waitpid(pid, nullptr, 0));
    return failure;
  }
  return Child(pid, std::move(pidfd));
}

Child::~Child() {
  if (!pidfd_) return;
  signal(SIGKILL);
  wait();
}

void Child::signal(int number) const {
  if (!status_) ::kill(-pid_, number);
}

ExitStatus Child::wait() {
  if (!status_) {
    int raw = 0;
    TEMP_FAILURE_RETRY(::waitpid(pid_, &raw, 0));
    status_ = WIFEXITED(raw) ? ExitStatus{WEXITSTATUS(raw)} : ExitStatus{std::nullopt, WTERMSIG(raw)};
  }
  return *status_;
}

std::optional<ExitStatus> Child::wait_for(Duration timeout) {
  std::array ended{pollfd{pidfd(), POLLIN, 0}};
  if (!poll_until(ended, Instant::clock::now() + timeout)) return std::nullopt;
  return wait();
}

Result<Output> run(const Command& command, Duration timeout) {
  const Instant deadline = Instant::clock::now() + timeout;
  Pipe out = TRY(make_pipe());
  Pipe err = TRY(make_pipe());
  Child child = TRY(Child::spawn(command, {.out = out.write.get(), .err = err.write.get()}));
  out.write.reset();
  err.write.reset();

  Output output;
  std::array fds{pollfd{out.read.get(), POLLIN, 0}, pollfd{err.read.get(), POLLIN, 0},
                 pollfd{child.pidfd(), POLLIN, 0}};
  while (poll_until(fds, deadline) && Instant::clock::now() < deadline) {
    // The child has ended and the pipes are empty. Their ends are not awaited: a daemon that it started may hold them.
    if (fds[0].revents == 0 && fds[1].revents == 0) {
      output.status = child.wait();
      return output;
    }
    collect(fds[0], output.out);
    collect(fds[1], output.err);
  }
  return std::unexpected(Error(fmt::format("{} did not finish in time", command.argv.front()),
                               std::make_error_code(std::errc::timed_out)));
}

Result<> spawn_detached(const Command& command, const Stdio& stdio) {
  if (command.argv.empty()) return fail("no program to start");
  const auto program = find_program(command.argv.front());
  if (!program) return fail("{} was not found", command.argv.front());
  // The go-between ends at once, which leaves the program for init to reap.
  Command through_setsid = command;
  through_setsid.argv.front() = *program;
  through_setsid.argv.insert(through_setsid.argv.begin(), {"setsid", "--fork", "--"});
  if (!TRY(Child::spawn(through_setsid, stdio)).wait().success()) return fail("could not start {}", *program);
  return {};
}

bool is_executable(const fs::path& file) {
  std::error_code ignored;
  return fs::is_regular_file(file, ignored) && ::access(file.c_str(), X_OK) == 0;
}

std::optional<fs::path> find_program(std::string_view name) {
  if (name.contains('/')) return is_executable(name) ? std::optional<fs::path>(name) : std::nullopt;
  const std::string path = env::get("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
  for (const fs::path folder : text::split(path, ':')) {
    if (!folder.empty() && is_executable(folder / name)) return folder / name;
  }
  return std::nullopt;
}

}  // namespace velnor::process
