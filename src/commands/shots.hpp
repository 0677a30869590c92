#pragma once

#include "base/async/runtime.hpp"
#include "commands/table.hpp"
#include "shots/flow.hpp"

namespace velnor::commands {

/// Taking screenshots: the crop windows' commands, and the overlays' backdrop and scene answers.
void add_shot_commands(Table& table, Runtime& runtime, shots::Shots& shots, shots::crop::PendingCapture& pending,
                       shots::crop::CropWindows& windows, shots::SceneRequests& scenes);

/// Stopping the running scrolling capture.
void add_scroll_commands(Table& table, shots::scroll_shot::Running& running, shots::scroll_shot::ScrollUi& ui);

}  // namespace velnor::commands
