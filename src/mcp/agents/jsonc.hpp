#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

/// Edits one member of a JSON document that may hold comments and trailing commas, keeping every other byte as it
/// was: other programs' settings files are the user's, and many are written by hand.
namespace velnor::mcp::jsonc {

using Path = std::span<const std::string_view>;

/// Whether the member at `path` exists. Fails for a text that isn't JSON with comments, or whose top isn't an object.
Result<bool> has_member(std::string_view text, Path path);

/// Sets the member at `path` to `value` (JSON text, written over several lines), making the objects on the way. An
/// empty text becomes a new document.
Result<std::string> set_member(std::string_view text, Path path, std::string_view value);

/// Removes the member at `path`, with its comma; the text is unchanged when there is none.
Result<std::string> remove_member(std::string_view text, Path path);

}  // namespace velnor::mcp::jsonc
