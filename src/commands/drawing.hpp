#pragma once

#include "base/async/runtime.hpp"
#include "commands/table.hpp"
#include "drawing/color_sampler.hpp"
#include "drawing/drawings.hpp"
#include "drawing/overlays.hpp"

namespace velnor::commands {

/// What the overlay pages call: their ink, their reports, and what a page asks for as it loads.
void add_drawing_commands(Table& table, const hub::Hub& hub, drawing::DrawingState& state, drawing::DrawLogs& logs,
                          drawing::Overlays& overlays);

/// The operator starts, steers and ends drawing on this computer's screen. `pointer` tells where the system pointer is.
/// Returns what "toggle_host_drawing" does, for the tray.
std::function<void()> add_host_drawing_commands(Table& table, drawing::DrawingState& state, drawing::DrawLogs& logs,
                                                drawing::Overlays& overlays,
                                                std::function<std::optional<Point>()> pointer);

/// The colour sampler: opening it, and its windows' click or Escape.
void add_color_sampler_commands(Table& table, drawing::ColorSampler& sampler);

/// The operator's drawings on disk: saving, listing, opening and deleting them, the last session's autosave, the
/// previous scene, and the pages' answers to a request for their document.
void add_drawings_commands(Table& table, Runtime& runtime, drawings::Drawings& store,
                           drawings::DocumentRequests& requests, drawing::Overlays& overlays);

}  // namespace velnor::commands
