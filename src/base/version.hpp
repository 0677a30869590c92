#pragma once

#include <string_view>

namespace velnor {

/// This build's semantic version.
std::string_view version();

}  // namespace velnor
