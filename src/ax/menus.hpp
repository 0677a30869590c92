#pragma once

#include "ax/desktop.hpp"
#include "protocol/records.hpp"

/// The choices of menus, pop-up buttons and combo boxes. A choice's id is that of the element that offers it, "!", the
/// index of the list among its siblings, and the path below the list: "4/2!0/5". In the window's menu bar, whose path
/// is "menubar", the path follows the "!" directly: "menubar!1/0/3".
///
/// A menu that lists its choices while closed is read and picked from without being opened, because an open menu takes
/// the keyboard and the pointer away from the operator.
namespace velnor::ax {

/// Leaves the menu as open or as closed as it was.
std::optional<protocol::AxNode> menu_snapshot(const Desktop& desktop, std::string_view source, std::string_view id);

bool close_menu(const Desktop& desktop, std::string_view source, std::string_view id);

/// Like `replay_path`, but also follows a path into a menu, which it opens if it must.
std::optional<AxElement> replay_menu_path(AxApplication& app, const AxElement& window, std::string_view path);

}  // namespace velnor::ax
