#include "app/terminals.hpp"

#include "commands/terminals.hpp"
#include "server/features/terminals.hpp"

namespace velnor::app {

std::unique_ptr<terminal::Registry> start_terminals(Core& core) {
  auto registry = std::make_unique<terminal::Registry>(core.hub);
  commands::add_terminal_commands(core.commands, core.runtime, core.hub, *registry);
  core.features.push_back(server::feature<server::TerminalsFeature>(*registry));
  return registry;
}

}  // namespace velnor::app
