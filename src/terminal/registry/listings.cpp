#include "base/ranges.hpp"
#include "hub/directory.hpp"
#include "terminal/registry.hpp"

namespace velnor::terminal {

std::vector<TerminalInfo> Registry::list_terminals() {
  reap_terminals();
  const Table table = table_.copy();
  auto rows = rows_of(table.shells, table.commands, tmux_);
  for (TerminalInfo& row : rows) {
    row.principal_name = hub_.directory().session_principal_name(row.client_id).value_or(row.principal_name);
  }
  std::ranges::stable_sort(rows, {}, [](const TerminalInfo& row) {
    return std::tie(row.principal_name, row.principal_id, row.opened_at, row.tab_id);
  });
  return rows;
}

std::vector<TerminalInfo> Registry::detached_terminals_for(const std::string& client_id) {
  reap_terminals();
  const Shells detached = shells_where([&](const TerminalKey& key, const LiveShell& shell) {
    return key.client_id == client_id && shell.attachment != Attachment::attached;
  });
  auto rows = rows_of(detached, {}, tmux_);
  std::ranges::stable_sort(rows, {}, [](const TerminalInfo& row) { return std::tie(row.opened_at, row.tab_id); });
  return rows;
}

std::vector<hub::ActiveTerminal> Registry::terminal_census() {
  const auto table = table_.lock();
  auto rows = census_of(table->shells, table->commands);
  std::ranges::stable_sort(
      rows, {}, [](const hub::ActiveTerminal& row) { return std::tie(row.principal_name, row.opened_at, row.tab_id); });
  return rows;
}

std::map<std::string, std::shared_ptr<Terminal>> Registry::attached_terminals(const std::string& client_id) const {
  std::map<std::string, std::shared_ptr<Terminal>> tabs;
  const auto table = table_.lock();
  for (const auto& [key, shell] : table->shells) {
    if (key.client_id == client_id && shell.attachment == Attachment::attached) tabs[key.tab_id] = shell.terminal;
  }
  return tabs;
}

std::vector<tmux::Session> Registry::joinable_tmux_sessions() {
  const auto tmux = tmux_.tmux();
  if (!tmux) return {};
  auto sessions = tmux->sessions();
  const auto own = own_sessions(table_.lock()->shells);
  std::erase_if(sessions, [&](const tmux::Session& session) { return contains(own, session.name); });
  return sessions;
}

}  // namespace velnor::terminal
