#include "platform/linux/shell/menus.hpp"

#include <fmt/core.h>

#include <optional>

#include "base/utility.hpp"
#include "platform/linux/shell/callbacks.hpp"
#include "platform/linux/shell/chords.hpp"

namespace velnor::platform::gtk {
namespace {

struct Look {
  std::string label;
  std::string accelerator = {};
};

std::optional<Look> look_of(StandardItem item) {
  switch (item) {
    case StandardItem::about: return Look{fmt::format("About {}", g_get_application_name())};
    case StandardItem::hide: return Look{fmt::format("Hide {}", g_get_application_name())};
    case StandardItem::close_window: return Look{"Close Window", "Ctrl+W"};
    case StandardItem::undo: return Look{"Undo", "Ctrl+Z"};
    case StandardItem::redo: return Look{"Redo", "Ctrl+Shift+Z"};
    case StandardItem::cut: return Look{"Cut", "Ctrl+X"};
    case StandardItem::copy: return Look{"Copy", "Ctrl+C"};
    case StandardItem::paste: return Look{"Paste", "Ctrl+V"};
    case StandardItem::select_all: return Look{"Select All", "Ctrl+A"};
    case StandardItem::full_screen: return Look{"Toggle Full Screen", "F11"};
    case StandardItem::minimize: return Look{"Minimize"};
    case StandardItem::zoom: return Look{"Zoom"};
    case StandardItem::services:
    case StandardItem::hide_others: break;
  }
  return std::nullopt;
}

GtkWidget* new_item(const Look& look, GtkAccelGroup* accelerators, std::function<void()> action) {
  GtkWidget* item = gtk_menu_item_new_with_label(look.label.c_str());
  connect(item, "activate", std::move(action));
  const auto chord = parse_chord(look.accelerator, PrimaryModifier::control);
  if (chord && accelerators != nullptr) {
    gtk_widget_add_accelerator(item, "activate", accelerators, chord->key,
                               static_cast<GdkModifierType>(chord->modifiers), GTK_ACCEL_VISIBLE);
  }
  return item;
}

GtkWidget* new_check_item(const MenuItem& item, MenuBuilder& builder) {
  GtkWidget* widget = gtk_check_menu_item_new_with_label(item.label.c_str());
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), *item.checked);
  connect(widget, "activate", [&builder, id = item.id] {
    if (!builder.quiet) builder.on_click(id);
  });
  return widget;
}

}  // namespace

GtkWidget* MenuBuilder::menu(std::span<const MenuEntry> entries) {
  const Overloaded build{
      [&](const MenuItem& item) {
        GtkWidget* widget =
            item.checked ? new_check_item(item, *this)
                         : new_item({item.label, item.accelerator}, accelerators, std::bind_front(on_click, item.id));
        gtk_widget_set_sensitive(widget, item.enabled);
        return items[item.id] = widget;
      },
      [&](StandardItem item) {
        const auto look = look_of(item);
        return look ? new_item(*look, accelerators, std::bind_front(on_standard, item)) : nullptr;
      },
      [](Separator) { return gtk_separator_menu_item_new(); },
  };

  GtkWidget* result = gtk_menu_new();
  bool after_separator = false;
  for (const MenuEntry& entry : entries) {
    const bool separator = std::holds_alternative<Separator>(entry);
    // Two separators meet where the items between them were left out.
    if (separator && after_separator) continue;
    if (GtkWidget* widget = std::visit(build, entry)) {
      gtk_menu_shell_append(GTK_MENU_SHELL(result), widget);
      after_separator = separator;
    }
  }
  gtk_widget_show_all(result);
  return result;
}

void MenuBuilder::set(std::string_view id, const MenuItemState& state) {
  const auto found = items.find(id);
  if (found == items.end()) return;
  gtk_widget_set_sensitive(found->second, state.enabled);
  if (state.checked && GTK_IS_CHECK_MENU_ITEM(found->second)) {
    quiet = true;
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(found->second), *state.checked);
    quiet = false;
  }
}

void set_menu_item(std::vector<Menu>& menus, std::string_view id, const MenuItemState& state) {
  for (Menu& menu : menus) {
    for (MenuEntry& entry : menu.entries) {
      auto* item = std::get_if<MenuItem>(&entry);
      if (item == nullptr || item->id != id) continue;
      item->enabled = state.enabled;
      if (state.checked && item->checked) item->checked = state.checked;
    }
  }
}

GtkWidget* MenuBuilder::bar(std::span<const Menu> menus) {
  GtkWidget* result = gtk_menu_bar_new();
  for (const auto& [title, entries] : menus) {
    if (entries.empty()) continue;
    GtkWidget* item = gtk_menu_item_new_with_label(title.c_str());
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu(entries));
    gtk_menu_shell_append(GTK_MENU_SHELL(result), item);
  }
  gtk_widget_show_all(result);
  return result;
}

}  // namespace velnor::platform::gtk
