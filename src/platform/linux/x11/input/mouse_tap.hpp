#pragma once

#include "platform/input.hpp"

namespace velnor::platform::x11 {

/// Through XInput's raw events, which reach every listener whoever has the pointer.
Result<Subscription> listen_to_mouse(std::function<void(const MouseEvent&)> handler);

}  // namespace velnor::platform::x11
