#pragma once

#include "base/logging.hpp"

namespace velnor::terminal {

inline constexpr logging::Logger kLog{"velnor::terminal"};

}  // namespace velnor::terminal
