#pragma once

#include "base/async/runtime.hpp"
#include "captures/clipboard.hpp"
#include "commands/table.hpp"

namespace velnor::commands {

/// What the pages paste from the clipboard, and text that they put on it.
void add_clipboard_commands(Table& table, Runtime& runtime, const captures::clipboard::Clipboard& clipboard);

}  // namespace velnor::commands
