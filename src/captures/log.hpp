#pragma once

#include "base/logging.hpp"

namespace velnor::captures {

inline constexpr logging::Logger kLog{"velnor::captures"};
/// For the work that keeps captures editable and readable.
inline constexpr logging::Logger kEditLog{"velnor::capture_edit"};

}  // namespace velnor::captures
