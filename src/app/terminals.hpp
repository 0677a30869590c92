#pragma once

#include "app/core.hpp"
#include "terminal/registry.hpp"

namespace velnor::app {

/// Clients' shells and agents' commands.
std::unique_ptr<terminal::Registry> start_terminals(Core& core);

}  // namespace velnor::app
