#pragma once

#include "platform/input.hpp"

namespace velnor::platform::x11 {

/// Through XInput's raw key events, which reach every listener whoever has the keyboard. Modifier keys report only
/// as a change of the modifiers.
Result<Subscription> listen_to_keys(std::function<void(const KeyEvent&)> handler);

/// The name under which a key is shown, for a key that has one.
std::optional<std::string> key_display_name(unsigned long keysym);

}  // namespace velnor::platform::x11
