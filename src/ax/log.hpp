#pragma once

#include "base/logging.hpp"

namespace velnor::ax {

inline constexpr logging::Logger kLog{"velnor::ax"};

}  // namespace velnor::ax
