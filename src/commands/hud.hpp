#pragma once

#include "commands/table.hpp"
#include "shell/hud_panels.hpp"

namespace velnor::commands {

/// What the floating panels' pages call about their own window: its layout, its display and its click-through.
void add_hud_commands(Table& table, shell::hud::Panels& panels);

}  // namespace velnor::commands
