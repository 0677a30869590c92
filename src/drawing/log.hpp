#pragma once

#include "base/logging.hpp"

namespace velnor::drawing {

inline constexpr logging::Logger kDrawLog{"velnor::drawing"};

}  // namespace velnor::drawing
