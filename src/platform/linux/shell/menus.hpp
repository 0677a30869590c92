#pragma once

#include <gtk/gtk.h>

#include <map>
#include <span>
#include <string_view>
#include <vector>

#include "platform/menu.hpp"

namespace velnor::platform::gtk {

/// Turns menu models into widgets, which belong to the container that they are put in.
struct MenuBuilder {
  MenuHandler on_click;
  std::function<void(StandardItem)> on_standard = {};
  /// Where accelerators are installed. Without it, items have none.
  GtkAccelGroup* accelerators = nullptr;
  /// Filled with every `MenuItem` that was built, by id.
  std::map<std::string, GtkWidget*, std::less<>> items = {};
  /// Set while the owner changes a check mark, which GTK reports as a click.
  bool quiet = false;

  GtkWidget* menu(std::span<const MenuEntry> entries);
  /// Changes an item that was built; an unknown id is ignored.
  void set(std::string_view id, const MenuItemState& state);
  /// A menu without entries is left out.
  GtkWidget* bar(std::span<const Menu> menus);
};

/// Changes an item of the model, so that the bars built from it later show the change too.
void set_menu_item(std::vector<Menu>& menus, std::string_view id, const MenuItemState& state);

}  // namespace velnor::platform::gtk
