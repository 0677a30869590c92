#pragma once

#include "platform/shell.hpp"

namespace velnor::shell {

/// Gives every window the standard menus, and "Quit Velnor".
void install_menu_bar(platform::Shell& shell);

}  // namespace velnor::shell
