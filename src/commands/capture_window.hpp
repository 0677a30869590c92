#pragma once

#include "commands/table.hpp"
#include "shell/appmenu.hpp"
#include "shell/capture_window.hpp"

namespace velnor::commands {

/// What the pages call about the window in which a capture is edited or played.
void add_capture_window_commands(Table& table, shell::capture_window::CaptureWindow& window,
                                 shell::appmenu::AppMenu& menu);

}  // namespace velnor::commands
