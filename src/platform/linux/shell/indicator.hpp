#pragma once

#include "platform/shell.hpp"

namespace velnor::platform::gtk {

/// A tray icon as a StatusNotifierItem. The panel keeps the right button for the menu, so the secondary click is the
/// middle one, and the tooltip is the item's title.
Result<std::unique_ptr<Tray>> open_indicator(TraySpec spec);

}  // namespace velnor::platform::gtk
