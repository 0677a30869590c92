#include "terminal/registry.hpp"

namespace velnor::terminal {

Result<Registry::StartedCommand> Registry::start_agent_command(const std::string& session_id,
                                                               const std::string& agent_id,
                                                               const std::string& agent_name,
                                                               const std::string& command, const fs::path& cwd) {
  const Owner owner{hub::PrincipalRef::agent(agent_id), agent_name};
  const Table::Slot slot = TRY(table_.lock()->reserve_command(session_id, owner.principal));
  auto wait = CommandRun::start(command, cwd);
  if (!wait) {
    table_.lock()->release(slot);
    return std::unexpected(wait.error());
  }
  const auto key = table_.lock()->fill(slot, RunningCommand{owner, now(), wait->run()});
  if (!key) return fail("the command was stopped as it started");
  announce();
  return StartedCommand{*key, *std::move(wait)};
}

void Registry::finish_agent_command(const TerminalKey& key) {
  const bool was_listed = table_.lock()->commands.erase(key) > 0;
  if (was_listed) announce();
}

std::optional<fs::path> Registry::agent_cwd(const std::string& agent_id) const {
  const auto cwds = agent_cwds_.lock();
  const auto found = cwds->find(agent_id);
  return found == cwds->end() ? std::nullopt : std::optional(found->second);
}

void Registry::remember_agent_cwd(const std::string& agent_id, fs::path cwd) {
  agent_cwds_.lock()->insert_or_assign(agent_id, std::move(cwd));
}

}  // namespace velnor::terminal
