#pragma once

#include <map>

#include "server/feature.hpp"
#include "terminal/pty/terminal.hpp"

namespace velnor::terminal {
class Registry;
struct TerminalKey;
}  // namespace velnor::terminal

namespace velnor::server {

/// The client's terminal tabs. The shells are the registry's and belong to the client id; a session only carries the
/// output of those that it was the last to open.
///
/// It leaves jobs on the runtime's blocking pool, so the registry must live until the runtime has shut down.
class TerminalsFeature final : public Feature {
 public:
  TerminalsFeature(Session& session, terminal::Registry& registry);

  Task<> admitted() override;
  Task<> peer_started() override;
  Task<> switch_changed(protocol::Resource resource) override;
  Task<> permissions_changed() override;
  Task<> release(std::string client_id, bool last_session) override;

 private:
  struct Pump {
    std::string tab_id;
    terminal::OpenTerminal open;
  };

  Task<> open(protocol::client::TerminalOpen request);
  Task<> attach(protocol::client::TerminalAttach request);
  Task<> open_shell(std::string tab_id, terminal::TerminalSize size, std::optional<std::string> join);
  void write(const protocol::client::TerminalData& request);
  void resize(const protocol::client::TerminalResize& request);
  Task<> close(protocol::client::TerminalClose request);
  Task<> detach(protocol::client::TerminalDetach request);

  /// Replaces an earlier pump of the tab.
  void start_pump(const std::string& tab_id, terminal::OpenTerminal open);
  void await_output(const std::shared_ptr<Pump>& pump);
  Task<> forward_output(std::weak_ptr<Pump> weak);

  Task<> announce_terminals(bool with_replay);
  void send_opened(const std::string& tab_id, terminal::TerminalSize size);
  void send_replay(const std::string& tab_id, terminal::Terminal& terminal);
  Task<> send_terminal_sessions();
  void list_tmux_sessions();
  void send_tmux_sessions(std::vector<protocol::TmuxSession> sessions);
  void send(const protocol::HostMessage& message) { session_.send(message, protocol::Channel::term); }

  terminal::TerminalKey key_of(const std::string& tab_id) const;
  /// Never prompts.
  std::shared_ptr<terminal::Terminal> permitted_terminal(const std::string& tab_id) const;
  /// Whether the client is allowed terminals, or could still ask.
  bool may_ask() const;

  Session& session_;
  terminal::Registry& registry_;
  std::map<std::string, std::shared_ptr<Pump>> pumps_;
  Ticker& tmux_ticker_;
  bool listing_tmux_ = false;
  std::optional<std::vector<protocol::TmuxSession>> tmux_sent_;
};

}  // namespace velnor::server
