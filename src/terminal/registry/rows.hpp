#pragma once

#include "terminal/registry/table.hpp"

/// How terminals are shown to the operator and to clients.
namespace velnor::terminal {

struct TerminalInfo {
  std::string client_id;
  std::string tab_id;
  hub::PrincipalKind principal_kind{};
  std::string principal_id;
  std::string principal_name;
  std::uint64_t opened_at = 0;
  std::optional<std::uint16_t> cols = {};
  std::optional<std::uint16_t> rows = {};
  /// An agent's one-shot command; empty for a shell.
  std::optional<std::string> command = {};
  Attachment attachment = Attachment::attached;
  std::optional<std::uint64_t> detached_at = {};
  std::optional<std::string> busy = {};
  /// The session, if the shell only joined it.
  std::optional<std::string> tmux = {};
  std::optional<std::string> session = {};
  /// What to type on this computer to join the session.
  std::optional<std::string> attach = {};
  std::vector<std::string> tail = {};
  JSON_FIELDS(client_id, tab_id, principal_kind, principal_id, principal_name, opened_at, (cols, or_null),
              (rows, or_null), (command, or_null), attachment, (detached_at, or_null), (busy, or_null), (tmux, or_null),
              (session, or_null), (attach, or_null), tail)
};

/// Shells first. It blocks while tmux is asked about those that it runs.
std::vector<TerminalInfo> rows_of(const Shells& shells, const Commands& commands, tmux::Locator& locator);

/// Asks nobody, and so is quick.
std::vector<hub::ActiveTerminal> census_of(const Shells& shells, const Commands& commands);

}  // namespace velnor::terminal
