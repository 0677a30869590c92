#include "terminal/support/sandbox.hpp"

#include <sys/wait.h>

#include "base/process.hpp"
#include "base/text.hpp"

namespace velnor::testing {

ShellSandbox::ShellSandbox() {
  // Only the profile names the server's folder, so the host has to learn it from the login shell.
  must(fsutil::write_atomic(home() / ".profile", fmt::format("echo /bin/true is the message of the day\n"
                                                             "export TMUX_TMPDIR=$HOME PS1='{} '\n"
                                                             "unset HISTFILE\n",
                                                             kPrompt)));
}

ShellSandbox::~ShellSandbox() { tmux({"kill-server"}); }

std::string ShellSandbox::tmux(std::vector<std::string> arguments) const {
  arguments.insert(arguments.begin(), "tmux");
  return must(process::run({std::move(arguments), {{"TMUX_TMPDIR", home().native()}}}, kPatience)).out;
}

void ShellSandbox::start_session(const std::string& name, const std::string& program) const {
  tmux({"new-session", "-d", "-s", name, "exec " + program});
  const auto runs = [&] { return tmux({"display", "-p", "-t", '=' + name + ':', "#{pane_current_command}"}); };
  if (!eventually([&] { return runs() == program + '\n'; })) throw std::runtime_error("tmux did not start " + name);
}

std::vector<std::string> ShellSandbox::session_names() const {
  const std::string listing = tmux({"list-sessions", "-F", "#{session_name}"});
  const auto lines = text::split(listing, '\n');
  return {lines.begin(), lines.end() - 1};
}

bool has_children() {
  siginfo_t child{};
  return ::waitid(P_ALL, 0, &child, WEXITED | WNOHANG | WNOWAIT) == 0;
}

std::size_t count_descriptors() {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

}  // namespace velnor::testing
