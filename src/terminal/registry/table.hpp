#pragma once

#include <map>

#include "base/function_ref.hpp"
#include "hub/ports.hpp"
#include "terminal/command/command_run.hpp"
#include "terminal/registry/launcher.hpp"

namespace velnor::terminal {

using hub::Attachment;

/// A client's shell goes by the client's id and a tab id of its choosing; an agent's command by the id of its MCP
/// session and "cmd-1", "cmd-2" and so on.
struct TerminalKey {
  std::string client_id;
  std::string tab_id;

  auto operator<=>(const TerminalKey&) const = default;
};

struct Owner {
  hub::PrincipalRef principal;
  std::string name;
};

struct LiveShell {
  Owner owner;
  std::uint64_t opened_at = 0;
  std::shared_ptr<Terminal> terminal;
  Backing backing;
  Attachment attachment = Attachment::attached;
  std::optional<std::uint64_t> detached_at = {};
  /// How often a tab has taken it since it was opened.
  std::uint64_t adoptions = 0;

  /// Lets the shell run on without a tab.
  void detach(Attachment as, std::uint64_t now);
};

struct RunningCommand {
  Owner owner;
  std::uint64_t opened_at = 0;
  std::shared_ptr<CommandRun> run;
};

using Shells = std::map<TerminalKey, LiveShell>;
using Commands = std::map<TerminalKey, RunningCommand>;

/// The tmux sessions that were made for these shells.
std::vector<std::string> own_sessions(const Shells& shells);

/// Terminals that are out of the table and have yet to be ended.
struct Removed {
  Shells shells;
  Commands commands;

  std::size_t size() const { return shells.size() + commands.size(); }
};

/// Every terminal, with the limits on their number. It has no lock, and starts and ends nothing.
class Table {
 public:
  static constexpr std::size_t kMaxOnComputer = 32;
  static constexpr std::size_t kMaxPerClient = 8;

  using Slot = std::uint64_t;
  using Filter = FunctionRef<bool(const TerminalKey&, const hub::PrincipalRef& owner)>;

  /// Holds a place, and a shell's key, while the process starts.
  Result<Slot> reserve_shell(const TerminalKey& key, const hub::PrincipalRef& owner);
  Result<Slot> reserve_command(const std::string& session_id, const hub::PrincipalRef& owner);
  void release(Slot slot) { starting_.erase(slot); }
  /// Puts the terminal in its place, and gives its key. Empty if the place was taken away meanwhile.
  std::optional<TerminalKey> fill(Slot slot, LiveShell shell);
  std::optional<TerminalKey> fill(Slot slot, RunningCommand command);

  /// Also takes away the places of terminals that are still starting.
  Removed remove_where(Filter matches);
  LiveShell* find_shell(const TerminalKey& key);

  Shells shells;
  Commands commands;

 private:
  struct Starting {
    TerminalKey key;
    hub::PrincipalRef owner;
  };

  Result<> check_ceilings(const std::string& client_id) const;
  Result<Slot> reserve(Starting starting);

  std::map<Slot, Starting> starting_;
  Slot next_slot_ = 0;
  std::uint64_t next_command_ = 1;
};

/// Moves the entries that match into a map of their own.
template <class Map>
Map extract_if(Map& map, const auto& matches) {
  Map extracted;
  for (auto entry = map.begin(); entry != map.end();) {
    const auto current = entry++;
    if (matches(current->first, current->second)) extracted.insert(map.extract(current));
  }
  return extracted;
}

}  // namespace velnor::terminal
