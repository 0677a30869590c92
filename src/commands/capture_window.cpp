#include "commands/capture_window.hpp"

namespace velnor::commands {

using shell::capture_window::CaptureItem;
using shell::capture_window::CaptureWindow;
using shell::capture_window::EditorMenuState;

void add_capture_window_commands(Table& table, CaptureWindow& window, shell::appmenu::AppMenu& menu) {
  table.add("capture_window_open", {"item"}, [&window](CaptureItem item) { window.open(std::move(item)); });
  table.add("capture_window_close", [&window] { window.close(); });
  table.add("capture_window_state", [&window] { return window.state(); });
  table.add("capture_window_rename", {"name"}, [&window](std::string name) { window.rename(name); });
  table.add("capture_window_writing", {"captureId", "label"},
            [&window](std::string id, std::string label) { window.writing(id, label); });
  table.add("capture_menu_state", {"state"}, [&menu](EditorMenuState state) { menu.sync(state); });
}

}  // namespace velnor::commands
