#pragma once

#include <chrono>
#include <string>

#include "base/fsutil.hpp"

namespace velnor::server {

/// The web client's folder: `VELNOR_CLIENT_DIR`, else "client-dist" among the program's resources, else the build's
/// own.
fs::path client_dir(const fs::path& resources);

/// Logs what will be served, and warns if that is nothing, or older than what this tree has built.
void announce_client_dir(const fs::path& folder);

/// Such as "just now" or "2h03m ago".
std::string rough_age(std::chrono::seconds age);

}  // namespace velnor::server
