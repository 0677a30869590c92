#pragma once

#include "base/async/runtime.hpp"
#include "captures/canvas.hpp"
#include "captures/clipboard.hpp"
#include "captures/reading.hpp"
#include "captures/store.hpp"
#include "commands/table.hpp"
#include "hub/hub.hpp"
#include "mcp/feeds.hpp"
#include "shell/captures_hud.hpp"

namespace velnor::commands {

/// What the library's commands work on. All of it outlives the table.
struct Library {
  const captures::CaptureStore& store;
  const captures::clipboard::Clipboard& clipboard;
  captures::canvas::PendingCanvas& pending_canvas;
  const captures::capture_edit::Reading& reading;
  const watch::WatchHub& watchers;
  poll::PollHub& polls;
  shell::hud::CapturesHud& hud;
  hub::Hub hub;
};

/// The captures library as the captures panel and the capture window act on it: listing, titling, archiving, deleting,
/// copying, saving and revealing, sending to agents, uploading, parked edits, reading a capture's text, playing a
/// recording, and the clipboard. A store failure reaches the page as its outermost sentence, unless a command says
/// otherwise; every command that changes the live list brings the captures panel up to date.
void add_library_commands(Table& table, Runtime& runtime, const Library& library);

}  // namespace velnor::commands
