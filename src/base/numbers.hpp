#pragma once

#include <cmath>
#include <concepts>
#include <limits>

namespace velnor {

/// Rounds halves away from zero. What is out of range becomes the nearest limit, and NaN becomes zero.
template <std::integral T>
T round_to(double number) {
  using Limits = std::numeric_limits<T>;
  const double whole = std::round(number);
  if (whole <= static_cast<double>(Limits::min())) return Limits::min();
  if (whole >= static_cast<double>(Limits::max())) return Limits::max();
  return std::isnan(whole) ? 0 : static_cast<T>(whole);
}

}  // namespace velnor
