#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace velnor::cloud {

/// A semantic version, for telling which of two is newer. Build metadata has no part in that.
class Version {
 public:
  /// A leading "v" is allowed.
  static Result<Version> parse(std::string_view text);

  auto operator<=>(const Version&) const = default;

 private:
  // The members are compared in this order.
  std::array<std::uint64_t, 3> numbers_{};
  bool is_release_ = true;
  std::vector<std::variant<std::uint64_t, std::string>> prerelease_;  // A number comes before any word.
};

}  // namespace velnor::cloud
