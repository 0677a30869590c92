#pragma once

#include <memory>

#include "base/result.hpp"
#include "platform/cursor.hpp"
#include "platform/input.hpp"

namespace velnor::platform {

/// Each works with the X server that DISPLAY names.
std::unique_ptr<InputDevices> open_input_devices();
Result<std::unique_ptr<Cursor>> open_cursor();

}  // namespace velnor::platform
