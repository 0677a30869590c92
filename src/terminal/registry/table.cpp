#include "terminal/registry/table.hpp"

#include "base/ranges.hpp"

namespace velnor::terminal {

void LiveShell::detach(Attachment as, std::uint64_t now) {
  terminal->unsubscribe();
  attachment = as;
  detached_at = detached_at.value_or(now);
}

std::vector<std::string> own_sessions(const Shells& shells) {
  std::vector<std::string> names;
  for (const auto& [key, shell] : shells) {
    if (shell.backing.kind == Backing::Kind::owned) names.push_back(*shell.backing.session);
  }
  return names;
}

Result<Table::Slot> Table::reserve_shell(const TerminalKey& key, const hub::PrincipalRef& owner) {
  if (shells.contains(key) || contains(starting_, key, [](const auto& entry) { return entry.second.key; })) {
    return fail("terminal {} is already open", key.tab_id);
  }
  return reserve({key, owner});
}

Result<Table::Slot> Table::reserve_command(const std::string& session_id, const hub::PrincipalRef& owner) {
  return reserve({{session_id, ""}, owner});
}

Result<Table::Slot> Table::reserve(Starting starting) {
  TRY(check_ceilings(starting.key.client_id));
  starting_.emplace(next_slot_, std::move(starting));
  return next_slot_++;
}

std::optional<TerminalKey> Table::fill(Slot slot, LiveShell shell) {
  const auto place = starting_.extract(slot);
  if (!place) return std::nullopt;
  return shells.emplace(place.mapped().key, std::move(shell)).first->first;
}

std::optional<TerminalKey> Table::fill(Slot slot, RunningCommand command) {
  const auto place = starting_.extract(slot);
  if (!place) return std::nullopt;
  TerminalKey key{place.mapped().key.client_id, fmt::format("cmd-{}", next_command_++)};
  commands.emplace(key, std::move(command));
  return key;
}

Result<> Table::check_ceilings(const std::string& client_id) const {
  if (shells.size() + commands.size() + starting_.size() >= kMaxOnComputer) {
    return fail("this computer is already running {} terminals", kMaxOnComputer);
  }
  std::size_t own = 0;
  for (const auto& [key, shell] : shells) own += key.client_id == client_id;
  for (const auto& [key, command] : commands) own += key.client_id == client_id;
  for (const auto& [slot, starting] : starting_) own += starting.key.client_id == client_id;
  if (own >= kMaxPerClient) return fail("a session may keep {} terminals open at once", kMaxPerClient);
  return {};
}

Removed Table::remove_where(Filter matches) {
  std::erase_if(starting_, [&](const auto& entry) { return matches(entry.second.key, entry.second.owner); });
  const auto is_match = [&](const TerminalKey& key, const auto& entry) { return matches(key, entry.owner.principal); };
  return {extract_if(shells, is_match), extract_if(commands, is_match)};
}

LiveShell* Table::find_shell(const TerminalKey& key) {
  const auto found = shells.find(key);
  return found == shells.end() ? nullptr : &found->second;
}

}  // namespace velnor::terminal
