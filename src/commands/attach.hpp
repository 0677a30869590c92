#pragma once

#include "ax/attach/tracker.hpp"
#include "base/async/runtime.hpp"
#include "commands/table.hpp"

namespace velnor::commands {

/// What an overlay page can attach its drawings to.
void add_attach_commands(Table& table, Runtime& runtime, ax::attach::Attach& attach, ax::attach::Tracker& tracker);

}  // namespace velnor::commands
