#pragma once

#include <gtk/gtk.h>

#include <map>
#include <span>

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
  /// A menu without entries is left out.
  GtkWidget* bar(std::span<const Menu> menus);
};

}  // namespace velnor::platform::gtk
