#include "terminal/log.hpp"
#include "terminal/registry.hpp"

namespace velnor::terminal {

void Registry::kill_session(const std::string& name) {
  if (const auto tmux = tmux_.tmux()) tmux->kill_session(name);
}

void Registry::end(const Removed& removed) {
  for (const auto& [key, command] : removed.commands) command.run->stop();
  for (const auto& [key, shell] : removed.shells) {
    if (shell.backing.kind == Backing::Kind::owned) kill_session(*shell.backing.session);
    shell.terminal->kill();
  }
}

void Registry::end_and_announce(const Removed& removed) {
  end(removed);
  if (removed.size() > 0) announce();
}

void Registry::close_terminal(const TerminalKey& key) {
  const Removed removed =
      table_.lock()->remove_where([&](const TerminalKey& other, const auto&) { return other == key; });
  end_and_announce(removed);
}

void Registry::close_terminal(const TerminalKey& key, const Terminal& terminal) {
  Shells shells = extract_if(table_.lock()->shells, [&](const TerminalKey& other, const LiveShell& shell) {
    return other == key && shell.terminal.get() == &terminal;
  });
  end_and_announce({std::move(shells), {}});
}

bool Registry::close_terminal_session(const TerminalKey& key) {
  Shells shells = extract_if(table_.lock()->shells, [&](const TerminalKey& other, const LiveShell& shell) {
    return other == key && shell.backing.session;
  });
  if (shells.empty()) return false;
  Backing& backing = shells.at(key).backing;
  kLog.info("ending a tmux session at the operator's request tab={} session={}", key.tab_id, *backing.session);
  backing.kind = Backing::Kind::owned;
  end_and_announce({std::move(shells), {}});
  return true;
}

void Registry::close_terminals_for(const std::string& client_id) {
  const Removed removed =
      table_.lock()->remove_where([&](const TerminalKey& key, const auto&) { return key.client_id == client_id; });
  end_and_announce(removed);
}

void Registry::close_terminals_for_principal(const hub::PrincipalRef& principal) {
  const Removed removed =
      table_.lock()->remove_where([&](const auto&, const hub::PrincipalRef& owner) { return owner == principal; });
  end_and_announce(removed);
}

void Registry::close_all_terminals() {
  const Removed removed = table_.lock()->remove_where([](const auto&, const auto&) { return true; });
  if (removed.size() > 0) kLog.info("closing every terminal count={}", removed.size());
  end(removed);
}

void Registry::reap_terminals() {
  Shells finished = extract_if(table_.lock()->shells, [](const auto&, const LiveShell& shell) {
    return shell.attachment != Attachment::attached && shell.terminal->exited();
  });
  for (const auto& [key, shell] : finished) {
    if (shell.backing.kind != Backing::Kind::owned) continue;
    kLog.info("ending the session a finished tab owned tab={} session={}", key.tab_id, *shell.backing.session);
  }
  end_and_announce({std::move(finished), {}});
}

}  // namespace velnor::terminal
