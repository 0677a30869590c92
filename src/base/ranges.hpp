#pragma once

#include <algorithm>
#include <functional>

namespace velnor {

/// `std::ranges::contains`, which libstdc++ 12 lacks.
template <std::ranges::input_range Range, class T, class Projection = std::identity>
constexpr bool contains(const Range& range, const T& value, Projection projection = {}) {
  return std::ranges::any_of(range, [&](const auto& item) { return std::invoke(projection, item) == value; });
}

}  // namespace velnor
