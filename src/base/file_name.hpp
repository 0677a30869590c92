#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/text.hpp"

namespace velnor {

/// The name under which a file is shown elsewhere: what follows the path's last separator of either kind, trimmed.
/// Empty when that leaves nothing.
inline std::optional<std::string> file_name_of(std::string_view path) {
  const std::string_view name = text::trim(path.substr(path.find_last_of("/\\") + 1));
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

}  // namespace velnor
