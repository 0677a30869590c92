#include "terminal/registry/rows.hpp"

namespace velnor::terminal {
namespace {

constexpr std::size_t kTailLines = 8;

template <class Row>
Row row_of(const TerminalKey& key, const auto& entry) {
  Row row{};
  row.client_id = key.client_id;
  row.tab_id = key.tab_id;
  row.principal_kind = entry.owner.principal.kind;
  row.principal_id = entry.owner.principal.id;
  row.principal_name = entry.owner.name;
  row.opened_at = entry.opened_at;
  if constexpr (requires { entry.run; }) {
    row.command = entry.run->command();
  } else {
    row.attachment = entry.attachment;
  }
  return row;
}

TerminalInfo shell_info(const TerminalKey& key, const LiveShell& shell) {
  auto row = row_of<TerminalInfo>(key, shell);
  const TerminalSize size = shell.terminal->size();
  row.cols = size.cols;
  row.rows = size.rows;
  row.detached_at = shell.detached_at;
  row.session = shell.backing.session;
  if (shell.backing.kind == Backing::Kind::joined) row.tmux = row.session;
  if (shell.backing.kind == Backing::Kind::pty) {
    row.busy = shell.terminal->busy();
    row.tail = shell.terminal->tail(kTailLines);
  }
  return row;
}

void fill_from_tmux(std::vector<TerminalInfo>& rows, tmux::Locator& locator) {
  std::vector<std::string> names;
  for (const TerminalInfo& row : rows) {
    if (row.session) names.push_back(*row.session);
  }
  if (names.empty()) return;

  const auto tmux = locator.tmux();
  const tmux::PaneViews views = tmux ? tmux->pane_views(names) : tmux::PaneViews{};
  for (TerminalInfo& row : rows) {
    if (!row.session) continue;
    row.attach = tmux::attach_command_line(tmux, *row.session);
    const auto view = views.find(*row.session);
    if (view == views.end()) continue;
    const std::span lines(view->second.lines);
    const auto tail = lines.last(std::min(kTailLines, lines.size()));
    row.busy = tmux::busy_from(view->second.command);
    row.tail.assign(tail.begin(), tail.end());
  }
}

}  // namespace

std::vector<TerminalInfo> rows_of(const Shells& shells, const Commands& commands, tmux::Locator& locator) {
  std::vector<TerminalInfo> rows;
  for (const auto& [key, shell] : shells) rows.push_back(shell_info(key, shell));
  for (const auto& [key, command] : commands) {
    rows.push_back(row_of<TerminalInfo>(key, command));
    rows.back().tail = command.run->tail(kTailLines);
  }
  fill_from_tmux(rows, locator);
  return rows;
}

std::vector<hub::ActiveTerminal> census_of(const Shells& shells, const Commands& commands) {
  std::vector<hub::ActiveTerminal> rows;
  for (const auto& [key, shell] : shells) rows.push_back(row_of<hub::ActiveTerminal>(key, shell));
  for (const auto& [key, command] : commands) rows.push_back(row_of<hub::ActiveTerminal>(key, command));
  return rows;
}

}  // namespace velnor::terminal
