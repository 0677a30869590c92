#pragma once

#include <mutex>

#include "platform/input.hpp"

namespace velnor::platform::x11 {

/// Input through XTest, on a connection of its own. All that are opened must share `typing`, so that they take turns
/// at the keyboard.
Result<std::unique_ptr<SyntheticInput>> open_xtest_input(std::mutex& typing);

}  // namespace velnor::platform::x11
