#pragma once

#include "base/async/runtime.hpp"
#include "captures/canvas.hpp"
#include "captures/store.hpp"
#include "commands/table.hpp"
#include "hub/hub.hpp"

namespace velnor::commands {

/// The capture editor's opening and saving of a capture or of the unsaved canvas, on the blocking pool. Every save
/// refreshes the panels that show the library.
void add_capture_edit_commands(Table& table, Runtime& runtime, const hub::Hub& hub, const captures::CaptureStore& store,
                               captures::canvas::PendingCanvas& pending);

}  // namespace velnor::commands
