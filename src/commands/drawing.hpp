#pragma once

#include "commands/table.hpp"
#include "drawing/overlays.hpp"

namespace velnor::commands {

/// What the overlay pages call: their ink, their reports, and what a page asks for as it loads.
void add_drawing_commands(Table& table, const hub::Hub& hub, drawing::DrawingState& state, drawing::DrawLogs& logs,
                          drawing::Overlays& overlays);

}  // namespace velnor::commands
