#include "base/thread.hpp"
#include "hub/directory.hpp"
#include "hub/settings/switches.hpp"
#include "terminal/log.hpp"
#include "terminal/registry.hpp"

namespace velnor::terminal {
namespace {

constexpr Duration kWatchPeriod = 2s;

/// A session that tmux said nothing about may be busy, and ending it could lose work.
bool outlives_client(const LiveShell& shell, const tmux::PaneViews& views) {
  if (shell.owner.principal.kind == hub::PrincipalKind::agent || shell.terminal->exited()) return false;
  switch (shell.backing.kind) {
    case Backing::Kind::joined: return false;
    case Backing::Kind::pty: return shell.terminal->busy().has_value();
    case Backing::Kind::owned: {
      const auto view = views.find(*shell.backing.session);
      return view == views.end() || tmux::busy_from(view->second.command);
    }
  }
  std::unreachable();
}

}  // namespace

Result<OpenTerminal> Registry::open_shell(const TerminalKey& key, TerminalSize size,
                                          const std::optional<std::string>& join) {
  reap_terminals();
  const Owner owner{hub_.directory().principal_of(key.client_id),
                    hub_.directory().session_principal_name(key.client_id).value_or("Unknown client")};
  const Table::Slot slot = TRY(table_.lock()->reserve_shell(key, owner.principal));
  const Naming naming{owner.name, own_sessions(table_.lock()->shells)};
  auto started = join ? launcher_.join_session(size, *join)
                      : launcher_.spawn_fresh_shell(size, naming, hub_.switches().is_terminal_tmux_enabled());
  if (!started) {
    table_.lock()->release(slot);
    return std::unexpected(started.error());
  }

  const LiveShell shell{owner, now(), started->open.terminal, started->backing};
  if (!table_.lock()->fill(slot, shell)) {
    end({{{key, shell}}, {}});
    return fail("terminal {} was closed as it opened", key.tab_id);
  }
  if (shell.backing.session) {
    std::call_once(watching_, [this] {
      watcher_ = start_thread("velnor-tmux", [this](std::stop_token stop) {
        while (sleep_unless_stopped(stop, kWatchPeriod)) close_strayed_tabs();
      });
    });
  }
  announce();
  return std::move(started->open);
}

void Registry::close_strayed_tabs() {
  const Shells watched =
      shells_where([](const auto&, const LiveShell& shell) { return shell.backing.session.has_value(); });
  const auto tmux = watched.empty() ? std::nullopt : tmux_.tmux();
  if (!tmux) return;
  const tmux::SessionsByTty showing = tmux->sessions_by_tty();
  for (const auto& [key, shell] : watched) {
    const auto shown = showing.find(shell.terminal->tty());
    // The tty of a program that has ended may be another's by now.
    if (shown == showing.end() || shown->second == shell.backing.session || shell.terminal->exited()) continue;
    kLog.warn("tmux moved this tab to another session; ending it tab={} permitted={} moved_to={}", key.tab_id,
              *shell.backing.session, shown->second);
    close_terminal(key, *shell.terminal);
  }
}

std::shared_ptr<Terminal> Registry::terminal(const TerminalKey& key) {
  const auto table = table_.lock();
  const LiveShell* const shell = table->find_shell(key);
  return shell ? shell->terminal : nullptr;
}

tmux::PaneViews Registry::pane_views(const Shells& shells) {
  const auto names = own_sessions(shells);
  const auto tmux = names.empty() ? std::nullopt : tmux_.tmux();
  return tmux ? tmux->pane_views(names) : tmux::PaneViews{};
}

std::optional<std::string> Registry::busy(const TerminalKey& key) {
  const Shells found = shells_where([&](const TerminalKey& other, const auto&) { return other == key; });
  if (found.empty()) return std::nullopt;
  const tmux::PaneViews views = pane_views(found);
  return views.empty() ? found.at(key).terminal->busy() : tmux::busy_from(views.begin()->second.command);
}

std::optional<Registry::Adoption> Registry::adopt_terminal(const TerminalKey& key) {
  std::optional<Adoption> adoption;
  if (const auto table = table_.lock(); LiveShell* const shell = table->find_shell(key)) {
    const bool was_detached = shell->attachment != Attachment::attached;
    if (was_detached && shell->terminal->exited()) return std::nullopt;
    adoption.emplace(OpenTerminal{shell->terminal, shell->terminal->subscribe()}, was_detached);
    shell->attachment = Attachment::attached;
    shell->detached_at.reset();
    ++shell->adoptions;
  }
  if (adoption && adoption->was_detached) announce();
  return adoption;
}

bool Registry::detach_terminal(const TerminalKey& key) {
  {
    const auto table = table_.lock();
    LiveShell* const shell = table->find_shell(key);
    if (!shell) return false;
    shell->detach(Attachment::kept, now());
  }
  announce();
  return true;
}

bool Registry::keep_terminal(const TerminalKey& key) {
  {
    const auto table = table_.lock();
    LiveShell* const shell = table->find_shell(key);
    if (!shell || shell->attachment != Attachment::orphaned) return false;
    shell->attachment = Attachment::kept;
  }
  announce();
  return true;
}

void Registry::orphan_terminals_for(const std::string& client_id) {
  const auto is_clients = [&](const TerminalKey& key, const auto&) { return key.client_id == client_id; };
  const Shells left = shells_where(is_clients);
  const tmux::PaneViews views = pane_views(left);

  Removed removed;
  std::size_t orphaned = 0;
  for (const auto& [key, before] : left) {
    const bool outlives = outlives_client(before, views);
    const auto table = table_.lock();
    LiveShell* const shell = table->find_shell(key);
    // The client may be back already, and have taken the shell while tmux was being asked.
    if (!shell || shell->terminal != before.terminal || shell->adoptions != before.adoptions) continue;
    if (!outlives) {
      removed.shells.insert(table->shells.extract(key));
    } else if (shell->attachment == Attachment::attached) {
      shell->detach(Attachment::orphaned, now());
      ++orphaned;
    }
  }
  removed.commands = extract_if(table_.lock()->commands, is_clients);

  if (orphaned > 0) kLog.info("terminals left running after a disconnect count={} client_id={}", orphaned, client_id);
  end(removed);
  if (removed.size() + orphaned > 0) announce();
}

}  // namespace velnor::terminal
