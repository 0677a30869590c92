#include "terminal/tmux/tmux.hpp"

#include <fmt/format.h>

#include "base/crypto.hpp"
#include "base/env.hpp"
#include "base/text.hpp"
#include "terminal/environment.hpp"
#include "terminal/log.hpp"

namespace velnor::terminal::tmux {
namespace {

using Arguments = std::vector<std::string>;

constexpr Duration kTimeout = 15s;

void append(Arguments& arguments, std::initializer_list<std::string> more) { arguments.insert(arguments.end(), more); }

process::Command command(const Tmux& tmux, Arguments arguments) {
  arguments.insert(arguments.begin(), tmux.path);
  process::Command command{std::move(arguments), {{"TMUX", std::nullopt}}};
  if (tmux.tmpdir) command.env["TMUX_TMPDIR"] = tmux.tmpdir;
  return with_utf8_locale(std::move(command));
}

/// Gives what tmux printed. When it refuses, the error is its complaint and has no code.
Result<std::string> run(const Tmux& tmux, Arguments arguments) {
  const auto output = TRY(process::run(command(tmux, std::move(arguments)), kTimeout));
  if (!output.status.success()) return fail("{}", text::trim(text::to_utf8_lossy(output.err)));
  return text::to_utf8_lossy(output.out);
}

/// A profile may print what it likes before and after, so each answer follows a label on a line of its own.
std::optional<Tmux> detect() {
  const std::string script =
      R"(printf '\nvelnor-tmux='; command -v tmux; printf '\nvelnor-tmpdir='; printenv TMUX_TMPDIR; echo)";
  const auto output = process::run({{env::login_shell(), "-l", "-c", script}}, kTimeout);
  if (!output) return std::nullopt;
  const auto answer = [&](std::string_view label) {
    std::string_view found;
    for (const std::string_view line : text::split(output->out, '\n')) {
      if (line.starts_with(label)) found = text::trim(line.substr(label.size()));
    }
    return found.empty() ? std::nullopt : std::optional<std::string>(found);
  };

  Tmux tmux{answer("velnor-tmux=").value_or(""), answer("velnor-tmpdir="), std::nullopt};
  if (!tmux.path.starts_with('/') || !process::is_executable(tmux.path)) return std::nullopt;
  tmux.version = parse_version(run(tmux, {"-V"}).value_or(""));
  kLog.info("tmux is available path={} version={}", tmux.path,
            tmux.version ? fmt::format("{}.{}", tmux.version->major, tmux.version->minor) : "unknown");
  return tmux;
}

}  // namespace

std::vector<Session> Tmux::sessions() const {
  return parse_sessions(run(*this, {"list-sessions", "-F", std::string(kSessionFormat)}).value_or(""));
}

SessionsByTty Tmux::sessions_by_tty() const {
  return parse_clients(run(*this, {"list-clients", "-F", std::string(kClientFormat)}).value_or(""));
}

PaneViews Tmux::pane_views(std::span<const std::string> names) const {
  if (names.empty()) return {};
  const std::string marker = "velnor-" + crypto::uuid_v4();
  Arguments arguments;
  for (std::size_t index = 0; index < names.size(); ++index) {
    const std::string target = exact_target(names[index]);
    if (index > 0) append(arguments, {";"});
    append(arguments, {"display-message", "-p", "-t", target, pane_header_format(marker, index)});
    append(arguments, {";", "capture-pane", "-pe", "-t", target});
  }
  const auto output = run(*this, std::move(arguments));
  if (output) return parse_pane_views(*output, marker, names);

  // tmux gives up at the first session that is gone, which says nothing about the others.
  kLog.debug("tmux would not answer about every session stderr={} names={}", output.error(), fmt::join(names, ","));
  PaneViews views;
  if (names.size() == 1 || output.error().code()) return views;
  for (const std::string& name : names) views.merge(pane_views({&name, 1}));
  return views;
}

Result<> Tmux::create_session(const std::string& name, const fs::path& cwd) const {
  const std::string target = exact_target(name);
  Arguments arguments{"new-session", "-d", "-s", name, "-c", cwd};
  if (const auto locale = utf8_locale_override(); locale && version >= Version{3, 0}) {
    append(arguments, {"-e", fmt::format("{}={}", locale->name, locale->value)});
  }
  append(arguments, {";", "set-option", "-t", target, "status", "off"});
  append(arguments, {";", "set-option", "-t", target, "set-titles", "on"});
  append(arguments, {";", "set-option", "-t", target, "set-titles-string", "#{pane_title}"});

  if (const auto created = run(*this, std::move(arguments)); !created) {
    if (created.error().code()) return fail("run tmux new-session: {}", created.error());
    return fail("tmux could not create a session: {}", created.error());
  }
  if (!run(*this, {"has-session", "-t", target})) return fail("the tmux session went away as it was created");
  return {};
}

void Tmux::kill_session(const std::string& name) const {
  if (const auto killed = run(*this, {"kill-session", "-t", exact_target(name)}); !killed) {
    kLog.debug("tmux session was already gone session={} stderr={}", name, killed.error());
  }
}

process::Command Tmux::attach_command(const std::string& name) const {
  Arguments arguments{"attach-session"};
  if (can_ignore_size()) append(arguments, {"-f", "ignore-size"});
  append(arguments, {"-t", exact_target(name)});
  return command(*this, std::move(arguments));
}

std::string attach_command_line(const std::optional<Tmux>& tmux, const std::string& name, std::string_view program) {
  return fmt::format("{} attach -t {}{}", program, quote(exact_target(name)),
                     tmux && tmux->can_ignore_size() ? " -f ignore-size" : "");
}

std::optional<Tmux> Locator::tmux() {
  const auto found = found_.lock();
  if (stale_.exchange(false)) *found = detect();
  return *found;
}

Result<Tmux> Locator::require() {
  if (auto found = tmux()) return *std::move(found);
  return fail("tmux is not installed on this computer");
}

}  // namespace velnor::terminal::tmux
