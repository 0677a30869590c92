#pragma once

#include "base/logging.hpp"

namespace velnor::app {

inline constexpr logging::Logger kLog{"velnor"};

}  // namespace velnor::app
