#pragma once

#include "platform/shell.hpp"

namespace velnor::shell {

/// Gives every window the standard menus, and "Quit Velnor". `take_quit`, when given, may take the quit request
/// instead, as the capture editor does; it then returns true.
void install_menu_bar(platform::Shell& shell, std::function<bool()> take_quit = {});

}  // namespace velnor::shell
