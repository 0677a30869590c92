#pragma once

#include "ax/attach/targets.hpp"
#include "base/async/runtime.hpp"
#include "commands/table.hpp"

namespace velnor::commands {

/// What an overlay page can attach its drawings to.
void add_attach_commands(Table& table, Runtime& runtime, ax::attach::Attach& attach);

}  // namespace velnor::commands
