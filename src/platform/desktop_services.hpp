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

/// Has the desktop's applications menu offer `program` with its icon: unless an entry that the menu reads already
/// starts it, the account gets one of its own, made from `entry` (the program's desktop entry) with `program` as its
/// command, and `icon_png` as its icon. A program that was moved or started from where it was built is found there too.
Result<> offer_in_applications_menu(const fs::path& program, std::string_view entry, std::string_view icon_png);

/// Opens the folder that holds `path` in the file manager, with `path` selected where it can do that.
Result<> reveal(const fs::path& path);

/// Hands the URL to the user's application for its scheme.
Result<> open_url(const std::string& url);

}  // namespace velnor::platform
