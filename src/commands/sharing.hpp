#pragma once

#include "capture/sources.hpp"
#include "commands/table.hpp"

namespace velnor::commands {

/// Which displays and windows clients may see, and whether they can be captured at all.
void add_sharing_commands(Table& table, capture::CaptureBackend& backend, capture::Sources& sources);

}  // namespace velnor::commands
