#pragma once

#include "base/logging.hpp"

namespace velnor::server {

inline constexpr logging::Logger kServerLog{"velnor::server"};

}  // namespace velnor::server
