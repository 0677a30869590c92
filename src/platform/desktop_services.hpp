#pragma once

#include <string>
#include <vector>

#include "base/fsutil.hpp"

/// What the desktop environment does for a program. Safe on any thread.
namespace velnor::platform {

Result<bool> launches_at_login();
/// `argv` is the command that the next login runs.
Result<> enable_launch_at_login(const std::vector<std::string>& argv);
Result<> disable_launch_at_login();

/// Opens the folder that holds `path` in the file manager, with `path` selected where it can do that.
Result<> reveal(const fs::path& path);

/// Hands the URL to the user's application for its scheme.
Result<> open_url(const std::string& url);

}  // namespace velnor::platform
