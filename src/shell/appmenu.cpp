#include "shell/appmenu.hpp"

namespace velnor::shell::appmenu {

namespace {

using enum platform::StandardItem;
using platform::MenuEntry;
using platform::MenuItem;
using platform::MenuItemState;

constexpr platform::Separator kLine;

MenuItem check(std::string id, std::string label) {
  return {.id = std::move(id), .label = std::move(label), .checked = false};
}

std::vector<MenuEntry> file_menu(bool editor) {
  if (!editor) return {close_window};
  return {MenuItem{"editor.save", "Save", "CmdOrCtrl+S"},
          MenuItem{"editor.copy", "Save and Copy Picture"},
          MenuItem{"editor.download", "Save and Download", "CmdOrCtrl+D"},
          kLine,
          MenuItem{"editor.draft", "Keep Draft and Close"},
          kLine,
          close_window};
}

std::vector<MenuEntry> edit_menu(bool editor) {
  if (!editor) return {undo, redo, kLine, cut, copy, paste, select_all};
  return {MenuItem{"edit.undo", "Undo", "CmdOrCtrl+Z"},
          MenuItem{"edit.redo", "Redo", "CmdOrCtrl+Shift+Z"},
          kLine,
          cut,
          copy,
          paste,
          select_all,
          kLine,
          MenuItem{"edit.clear", "Clear Drawing", "CmdOrCtrl+Shift+Backspace"}};
}

std::vector<MenuEntry> view_menu(bool editor) {
  if (!editor) return {full_screen};
  return {MenuItem{"editor.zoomIn", "Zoom In", "CmdOrCtrl+="},
          MenuItem{"editor.zoomOut", "Zoom Out", "CmdOrCtrl+-"},
          kLine,
          MenuItem{"editor.zoomToCrop", "Zoom to Crop"},
          MenuItem{"editor.actualSize", "Actual Size", "CmdOrCtrl+0"},
          MenuItem{"editor.fitWhole", "Fit Whole Screenshot", "CmdOrCtrl+9"},
          kLine,
          check("editor.drawings", "Show Drawings"),
          check("editor.areas", "Show Areas"),
          kLine,
          check("editor.readText", "Read Text"),
          check("editor.elements", "Elements"),
          kLine,
          full_screen};
}

}  // namespace

std::vector<platform::Menu> menus(bool editor, std::vector<MenuEntry> tray_items) {
  const MenuItem quit{std::string(kQuit), "Quit Velnor", "CmdOrCtrl+Q"};
  std::vector<MenuEntry> application{about, kLine};
  if (!tray_items.empty()) {
    application.insert(application.end(), std::make_move_iterator(tray_items.begin()),
                       std::make_move_iterator(tray_items.end()));
    application.push_back(kLine);
  }
  application.insert(application.end(), {services, kLine, hide, hide_others, kLine, quit});
  return {
      {"Velnor", std::move(application)},
      {"File", file_menu(editor)},
      {"Edit", edit_menu(editor)},
      {"View", view_menu(editor)},
      {"Window", {minimize, zoom, kLine, close_window}},
      {"Help", {}},
  };
}

std::vector<std::pair<std::string_view, MenuItemState>> editor_states(const capture_window::EditorMenuState& state) {
  const auto on = [](bool enabled) { return MenuItemState{.enabled = enabled}; };
  const auto mark = [](bool enabled, bool checked) { return MenuItemState{.enabled = enabled, .checked = checked}; };
  return {
      {"editor.draft", on(state.can_draft)},
      {"edit.undo", on(state.can_undo)},
      {"edit.redo", on(state.can_redo)},
      {"edit.clear", on(state.has_ink)},
      {"editor.zoomIn", on(!state.at_max)},
      {"editor.zoomOut", on(!state.at_fit)},
      {"editor.fitWhole", on(!state.at_fit)},
      {"editor.drawings", mark(true, state.drawings)},
      {"editor.areas", mark(state.has_areas, state.areas)},
      {"editor.readText", mark(state.can_read, state.reading)},
      {"editor.elements", mark(state.can_inspect, state.inspecting)},
  };
}

bool is_editor_id(std::string_view id) { return id.starts_with("editor.") || id.starts_with("edit."); }

AppMenu::AppMenu(platform::Shell& shell) : shell_(shell) {
  editor_on_ = false;
  apply(false);
}

void AppMenu::set_tray(std::function<std::vector<MenuEntry>()> items, platform::MenuHandler click) {
  *tray_.lock() = {std::move(items), std::move(click)};
  rebuild();
}

void AppMenu::set_editor(bool editor) {
  if (editor_on_.exchange(editor) != editor) apply(editor);
}

void AppMenu::apply(bool editor) {
  shell_.post([this, editor] {
    const auto tray = tray_.copy();
    auto bar = menus(editor, tray.items ? tray.items() : std::vector<MenuEntry>{});
    std::optional<std::set<std::string, std::less<>>> items;
    if (editor) {
      items.emplace();
      for (const auto& menu : bar) {
        for (const auto& entry : menu.entries) {
          const auto* item = std::get_if<MenuItem>(&entry);
          if (item && item->id != kQuit && is_editor_id(item->id)) items->insert(item->id);
        }
      }
    }
    shell_.set_menu_bar({.menus = std::move(bar), .on_click = [this](const std::string& id) { on_event(id); }});
    editor_items_ = std::move(items);
  });
}

void AppMenu::sync(const capture_window::EditorMenuState& state) {
  shell_.post([this, states = editor_states(state)] {
    if (!editor_items_) return;
    for (const auto& [id, item] : states) {
      if (editor_items_->contains(id)) shell_.set_menu_item(id, item);
    }
  });
}

void AppMenu::on_event(const std::string& id) {
  const Hooks hooks = hooks_.copy();
  if (id == kQuit) {
    if (!(hooks.take_quit_chord && hooks.take_quit_chord())) shell_.quit();
  } else if (is_editor_id(id)) {
    if (hooks.send_editor_action) hooks.send_editor_action(id);
  } else if (const auto tray = tray_.copy(); tray.click) {
    tray.click(id);
  }
}

}  // namespace velnor::shell::appmenu
