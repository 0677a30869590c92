#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velnor::json {

/// Where a text that the parser refused stops being one JSON value, as "line L, column C" (columns count bytes, from
/// 1). The parser says what went wrong but not where, so this walks the text again; it runs only on refused texts.
/// Nothing when the grammar finds no fault, as when the text is valid JSON that is nested too deeply or isn't UTF-8.
std::optional<std::string> fault_position(std::string_view text);

}  // namespace velnor::json
