#pragma once

#include "base/logging.hpp"

namespace velnor::recording {

inline constexpr logging::Logger kLog{"velnor::recording"};

}  // namespace velnor::recording
