#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

/// Edits one table of a TOML file by its lines, keeping every other byte: no library writes TOML back as it was.
/// toml++ checks what comes out.
namespace velnor::mcp::toml_table {

/// Whether "[<parent>.<name>]" is in the file. Fails for a text that isn't TOML.
Result<bool> has_table(std::string_view text, std::string_view parent, std::string_view name);

/// Replaces that table and its sub-tables with `body` (its lines, without the header), or appends it.
Result<std::string> set_table(std::string_view text, std::string_view parent, std::string_view name,
                              std::string_view body);

/// Removes that table and its sub-tables, and "[<parent>]" itself when nothing is left in it.
Result<std::string> remove_table(std::string_view text, std::string_view parent, std::string_view name);

}  // namespace velnor::mcp::toml_table
