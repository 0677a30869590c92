#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/logging.hpp"

namespace velnor::logging {

/// Comma-separated directives, each `level`, `target=level` or a bare target. The longest matching target decides.
class Filter {
 public:
  static std::optional<Filter> parse(std::string_view text);

  bool allows(std::string_view target, Level level) const;

 private:
  struct Directive {
    std::string prefix;
    Level level;
  };

  std::vector<Directive> directives_;  // Longest prefix first.
};

}  // namespace velnor::logging
