#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velnor::platform {

/// An item whose click is reported by its id.
struct MenuItem {
  std::string id;
  std::string label;
  /// A chord such as "CmdOrCtrl+Q". One that doesn't parse is dropped.
  std::string accelerator = {};
  /// A check item, with its first state; clicking it doesn't change the mark, its owner does.
  std::optional<bool> checked = {};
  bool enabled = true;
};

/// What the owner of a menu item changes after the bar was built.
struct MenuItemState {
  bool enabled = true;
  /// For a check item; none leaves the mark as it is.
  std::optional<bool> checked = {};
};

/// An item that the platform labels and carries out by itself. It leaves out those that it has no counterpart for.
enum class StandardItem {
  about,
  services,
  hide,
  hide_others,
  close_window,
  undo,
  redo,
  cut,
  copy,
  paste,
  select_all,
  full_screen,
  minimize,
  zoom,
};

struct Separator {};

using MenuEntry = std::variant<MenuItem, StandardItem, Separator>;

struct Menu {
  std::string title;
  std::vector<MenuEntry> entries;
};

using MenuHandler = std::function<void(const std::string& id)>;

struct MenuBar {
  std::vector<Menu> menus;
  MenuHandler on_click;
};

}  // namespace velnor::platform
