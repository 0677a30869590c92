#pragma once

#include <cstdlib>

#include "base/json.hpp"

namespace velnor::testing {

/// A fuzzer's oracle: whatever was read can be written, and reading that gives the same again.
template <class T>
void require_round_trip(const Result<T>& message) {
  if (!message) return;
  const std::string text = json::write(*message);
  const auto again = json::read<T>(text);
  if (!again || json::write(*again) != text) std::abort();
}

}  // namespace velnor::testing
