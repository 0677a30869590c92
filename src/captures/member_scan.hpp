#pragma once

#include <optional>
#include <string_view>
#include <utility>

namespace velnor::captures {

/// Where the value of a top-level member begins and ends in the first part of a JSON object's text, found without
/// reading further: a recording's sidecar carries long tracks after its media block, and a listing needs only that
/// block. Empty when the part doesn't show the whole member, or shows that the object has none. It checks only the
/// nesting and the strings; the caller still parses what it finds.
std::optional<std::pair<std::size_t, std::size_t>> locate_member(std::string_view text, std::string_view key);

}  // namespace velnor::captures
