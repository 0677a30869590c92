#pragma once

#include "app/captures.hpp"
#include "app/core.hpp"
#include "capture/geometry.hpp"
#include "platform/cursor.hpp"
#include "shell/capture_window.hpp"
#include "shell/tray.hpp"

namespace velnor::app {

/// A blank sheet to draw on in the capture window, or the one that was begun and never saved: the command
/// "canvas_new" and the tray's "New Canvas".
void connect_canvas(Core& core, Captures& captures, shell::capture_window::CaptureWindow& window,
                    capture::Geometry geometry, platform::Cursor& pointer, shell::Tray& tray);

}  // namespace velnor::app
