#pragma once

#include <optional>
#include <string>

#include "base/fsutil.hpp"
#include "base/result.hpp"

/// The file through which local programs find the agents' endpoint: {"url": "http://127.0.0.1:<port>"}.
namespace velnor::mcp {

/// "<data>/mcp/connection.json".
fs::path connection_path(const fs::path& data_dir);

/// Creates its folder.
Result<> write_connection(const fs::path& file, const std::string& url);
/// Empty when the file is missing, empty or holds no URL.
std::optional<std::string> read_connection_url(const fs::path& file);

}  // namespace velnor::mcp
