#include "commands/library.hpp"

#include "commands/async.hpp"

namespace velnor::commands {

namespace clipboard = captures::clipboard;

void add_clipboard_commands(Table& table, Runtime& runtime, const clipboard::Clipboard& clipboard) {
  add_async(table, runtime, "read_clipboard", [&clipboard] { return clipboard.read(); });
  table.add("write_clipboard", {"text"},
            [&clipboard](std::string text) { return clipboard::copy_text(clipboard.desktop(), std::move(text)); });
}

}  // namespace velnor::commands
