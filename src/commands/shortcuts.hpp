#pragma once

#include "commands/table.hpp"
#include "hub/hub.hpp"
#include "shell/shortcuts.hpp"

namespace velnor::commands {

/// The keymap of the global shortcuts.
void add_shortcut_commands(Table& table, const hub::Hub& hub, shell::Shortcuts& shortcuts);

}  // namespace velnor::commands
