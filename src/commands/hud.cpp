#include "commands/hud.hpp"

namespace velnor::commands {

using shell::hud::HudLayout;
using shell::hud::Panels;

void add_hud_commands(Table& table, Panels& panels) {
  table.add_for_window("hud_get_layout", {"panelId"}, [&panels](std::string window, std::optional<std::string> id) {
    return panels.state().layout(shell::hud::layout_key(window, id));
  });
  table.add_for_window("hud_set_layout", {"layout", "panelId"},
                       [&panels](std::string window, HudLayout layout, std::optional<std::string> id) {
                         const auto key = shell::hud::layout_key(window, id);
                         panels.apply_layout(key,
                                             shell::hud::merged_layout(panels.state().layout(key), std::move(layout)));
                       });
  table.add("hud_set_hidden", {"label", "hidden"},
            [&panels](std::string label, bool hidden) { panels.apply_hidden(label, hidden); });
  table.add_for_window(
      "hud_set_display", {"display"},
      [&panels](std::string window, std::optional<std::string> display) { panels.park_display(window, display); });
  table.add_for_window("hud_set_ignore", {"ignore"}, [&panels](std::string window, bool ignore) {
    if (platform::PageWindow* panel = panels.find(window)) panel->set_ignores_mouse(ignore);
  });
  // The panel's controls, which take clicks while the rest of its window lets them through.
  table.add_for_window("hud_set_input_region", {"rects"}, [&panels](std::string window, std::vector<Rect> rects) {
    panels.set_input_region(window, std::move(rects));
  });
  // A panel that never takes the keyboard by itself asks for it while a menu of its own is open, to hear Escape.
  table.add_for_window("hud_take_keys", {"on"}, [&panels](std::string window, bool on) {
    if (platform::PageWindow* panel = panels.find(window)) panel->set_takes_keys(on);
  });
  table.add("hud_displays", [&panels] { return panels.displays(); });
  table.add_for_window("get_hud_follow", [&panels](std::string window) { return panels.state().follow_mode(window); });
  table.add_for_window("set_hud_follow", {"mode"},
                       [&panels](std::string window, shell::hud::FollowMode mode) { panels.set_follow(window, mode); });
  table.add_for_window(
      "hud_drag_files", {"paths", "preview"},
      [&panels](std::string window, std::vector<std::string> paths, std::optional<shell::hud::DragPreview> preview) {
        return panels.drag_files(window, paths, preview);
      });
  table.add_for_window("hud_drag_follow", {"active"},
                       [&panels](std::string window, bool active) { panels.state().set_dragging(window, active); });
}

}  // namespace velnor::commands
