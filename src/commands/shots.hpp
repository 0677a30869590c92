#pragma once

#include "base/async/runtime.hpp"
#include "commands/table.hpp"
#include "shots/flow.hpp"

namespace velnor::commands {

/// Taking screenshots: the crop windows' commands, and the overlays' backdrop and scene answers.
void add_shot_commands(Table& table, Runtime& runtime, shots::Shots& shots, shots::crop::PendingCapture& pending,
                       shots::crop::CropWindows& windows, shots::SceneRequests& scenes);

}  // namespace velnor::commands
