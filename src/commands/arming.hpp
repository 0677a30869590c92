#pragma once

#include "commands/table.hpp"
#include "recording/arming.hpp"

namespace velnor::commands {

/// A recording armed from the crop overlay, and cancelling its countdown.
void add_arming_commands(Table& table, recording::Arming& arming);

}  // namespace velnor::commands
