#include "terminal/registry/launcher.hpp"

#include "base/env.hpp"
#include "terminal/log.hpp"

namespace velnor::terminal {
namespace {

/// Two shells that open at once may choose the same name.
constexpr int kNameAttempts = 4;

void sweep_stale_tmux_sessions(const tmux::Tmux& tmux) {
  std::vector<std::string> names;
  for (const tmux::Session& session : tmux.sessions()) {
    if (session.name.starts_with(tmux::kSessionPrefix) && !session.attached) names.push_back(session.name);
  }
  for (const auto& [name, view] : tmux.pane_views(names)) {
    if (const auto busy = tmux::busy_from(view.command)) {
      kLog.info("keeping a shell an earlier run left running session={} busy={}", name, *busy);
    } else {
      kLog.info("ending an idle shell an earlier run left behind session={}", name);
      tmux.kill_session(name);
    }
  }
}

Result<std::string> create_session_for(const tmux::Tmux& tmux, const Naming& naming) {
  const fs::path home = TRY(env::home_dir(), "no home directory");
  for (int attempt = 1;; ++attempt) {
    std::vector<tmux::Session> taken = tmux.sessions();
    for (const std::string& name : naming.taken) taken.push_back({name});
    std::string name = tmux::free_session_name(naming.owner_name, taken);
    const auto created = tmux.create_session(name, home);
    if (created) return name;
    if (attempt == kNameAttempts) return std::unexpected(created.error());
  }
}

}  // namespace

Result<StartedShell> Launcher::spawn_fresh_shell(TerminalSize size, const Naming& naming, bool in_tmux) {
  if (const auto tmux = in_tmux ? locator_.tmux() : std::nullopt) {
    auto shell = spawn_in_tmux(*tmux, size, naming);
    if (shell) return shell;
    kLog.warn("could not open this shell in tmux error={}", shell.error());
  }
  return StartedShell{TRY(Terminal::spawn(size)), {}};
}

Result<StartedShell> Launcher::join_session(TerminalSize size, const std::string& session) {
  const tmux::Tmux tmux = TRY(locator_.require());
  return StartedShell{TRY(Terminal::spawn_command(size, tmux.attach_command(session))),
                      {Backing::Kind::joined, session}};
}

Result<StartedShell> Launcher::spawn_in_tmux(const tmux::Tmux& tmux, TerminalSize size, const Naming& naming) {
  std::call_once(swept_, sweep_stale_tmux_sessions, tmux);
  const std::string name = TRY(create_session_for(tmux, naming));
  auto client = Terminal::spawn_command(size, tmux.attach_command(name));
  if (!client) tmux.kill_session(name);
  return StartedShell{TRY(std::move(client)), {Backing::Kind::owned, name}};
}

}  // namespace velnor::terminal
