#pragma once

#include <functional>

#include "base/async/runtime.hpp"
#include "captures/canvas.hpp"
#include "captures/store.hpp"
#include "commands/table.hpp"
#include "hub/hub.hpp"

namespace velnor::commands {

/// The capture editor's opening and saving of a capture or of the unsaved canvas, on the blocking pool.
/// `library_changed` refreshes what shows the library, after every save.
void add_capture_edit_commands(Table& table, Runtime& runtime, const hub::Hub& hub, const captures::CaptureStore& store,
                               captures::canvas::PendingCanvas& pending, std::function<void()> library_changed);

}  // namespace velnor::commands
