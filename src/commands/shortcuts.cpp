#include "commands/shortcuts.hpp"

#include "hub/settings/settings.hpp"

namespace velnor::commands {

void add_shortcut_commands(Table& table, const hub::Hub& hub, shell::Shortcuts& shortcuts) {
  hub::Settings& settings = hub.settings();

  table.add("get_shortcuts", [&] { return settings.shortcuts(); });
  table.add("set_shortcuts", {"keymap"}, [&](json::Value keymap) -> Result<> {
    TRY(settings.set_shortcuts(keymap));
    shortcuts.sync_global();
    return {};
  });
  // The drawing palette's own shortcuts, live only while the operator draws with a tool.
  table.add("set_drawing_shortcuts", {"bindings"},
            [&](std::vector<shell::ShortcutBinding> bindings) { shortcuts.set_drawing_bindings(std::move(bindings)); });
}

}  // namespace velnor::commands
