#pragma once

#include "base/logging.hpp"

namespace velnor::input {

inline constexpr logging::Logger kLog{"velnor::input"};

/// Input that can't be delivered is dropped: it is never retried, and the client is not told.
inline bool delivered(const Result<>& result, std::string_view step) {
  if (!result) kLog.debug("{} failed: {}", step, result.error());
  return result.has_value();
}

}  // namespace velnor::input
