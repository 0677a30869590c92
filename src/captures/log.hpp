#pragma once

#include "base/logging.hpp"

namespace velnor::captures {

inline constexpr logging::Logger kLog{"velnor::captures"};

}  // namespace velnor::captures
