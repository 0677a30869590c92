#pragma once

#include "hub/hub.hpp"
#include "terminal/registry/rows.hpp"

namespace velnor::terminal {

/// Knows every terminal on this computer, who owns it, and what becomes of it when its client goes. It announces each
/// change through the hub. Permissions are the caller's business.
///
/// Any thread may call. Whatever opens, ends or lists terminals may run tmux, and so blocks. Destroying the registry
/// ends the shells, but not the tmux sessions behind them.
class Registry final : public hub::TerminalControl {
 public:
  explicit Registry(hub::Hub hub);
  ~Registry() override;

  tmux::Locator& tmux() { return tmux_; }

  // Shells (registry/shells.cpp).

  /// A new shell, or with `join` a client of that tmux session.
  Result<OpenTerminal> open_shell(const TerminalKey& key, TerminalSize size,
                                  const std::optional<std::string>& join = std::nullopt);
  /// Null when there is no such shell.
  std::shared_ptr<Terminal> terminal(const TerminalKey& key);
  /// The job that closing the shell would end.
  std::optional<std::string> busy(const TerminalKey& key);

  struct Adoption {
    OpenTerminal open;
    bool was_detached = false;
  };
  /// Takes back a detached shell that still runs, or takes an attached one from whichever session had its output.
  std::optional<Adoption> adopt_terminal(const TerminalKey& key);
  /// These two say whether there was such a shell. Only an orphan can be kept.
  bool detach_terminal(const TerminalKey& key);
  bool keep_terminal(const TerminalKey& key);
  /// The client has gone. A device's own busy shells run on, and all else is closed.
  void orphan_terminals_for(const std::string& client_id);

  // Agents' commands (registry/commands.cpp).

  struct StartedCommand {
    TerminalKey key;
    CommandWait wait;
  };
  Result<StartedCommand> start_agent_command(const std::string& session_id, const std::string& agent_id,
                                             const std::string& agent_name, const std::string& command,
                                             const fs::path& cwd);
  /// Forgets a command whose wait has ended.
  void finish_agent_command(const TerminalKey& key);
  /// Where the agent's last command ended.
  std::optional<fs::path> agent_cwd(const std::string& agent_id) const;
  void remember_agent_cwd(const std::string& agent_id, fs::path cwd);

  // Ending (registry/closing.cpp).

  void close_terminal(const TerminalKey& key);
  /// Only if the key still names this terminal, and not a later one in the same tab.
  void close_terminal(const TerminalKey& key, const Terminal& terminal);
  /// Ends the shell's tmux session too, even one that it only joined. False, and nothing ends, if it has none.
  bool close_terminal_session(const TerminalKey& key);
  void close_terminals_for(const std::string& client_id) override;
  void close_terminals_for_principal(const hub::PrincipalRef& principal);
  /// Leaves the announcement to the switch that was turned off.
  void close_all_terminals() override;

  // Listings (registry/listings.cpp).

  std::vector<TerminalInfo> list_terminals();
  std::vector<TerminalInfo> detached_terminals_for(const std::string& client_id);
  std::vector<hub::ActiveTerminal> terminal_census() override;
  /// By tab id.
  std::map<std::string, std::shared_ptr<Terminal>> attached_terminals(const std::string& client_id) const;
  /// All but those that were made for a shell that is open.
  std::vector<tmux::Session> joinable_tmux_sessions();

  void forget_tmux() override { tmux_.forget(); }

 private:
  /// A copy, to be worked on without the lock.
  Shells shells_where(FunctionRef<bool(const TerminalKey&, const LiveShell&)> matches) const;
  /// Those of the shells' own sessions.
  tmux::PaneViews pane_views(const Shells& shells);
  void kill_session(const std::string& name);
  void end(const Removed& removed);
  void end_and_announce(const Removed& removed);
  /// Removes the detached shells whose program has ended.
  void reap_terminals();
  /// Closes each tab whose tmux client has moved to a session that it was not given.
  void close_strayed_tabs();
  void announce() const;
  std::uint64_t now() const;

  const hub::Hub hub_;
  tmux::Locator tmux_;
  Launcher launcher_{tmux_};
  Guarded<Table> table_;
  Guarded<std::map<std::string, fs::path>> agent_cwds_;
  std::once_flag watching_;
  std::jthread watcher_;
  Subscription connected_;
};

}  // namespace velnor::terminal
