#pragma once

#include <optional>

#include "commands/table.hpp"
#include "hub/hub.hpp"
#include "hub/settings/settings.hpp"
#include "shell/lifecycle.hpp"

namespace velnor::commands {

struct Folders {
  fs::path data;
  fs::path logs;
};

/// The log level, launch at login, the folders, restarting, the factory reset and relocation.
void add_lifecycle_commands(Table& table, const hub::Hub& hub, shell::Lifecycle& lifecycle, const Folders& folders);

/// Sets the running log filter.
void apply_log_level(hub::LogLevel level);

/// The entry that was modified last. Empty for a folder that has none, or can't be listed.
std::optional<fs::path> newest_entry(const fs::path& folder);

/// Deletes a folder that running services may still be writing to. It is first moved aside in one step, so that what
/// they write later fails instead of surviving, and so that a crash leaves either all of it or nothing.
Result<> erase_folder(const fs::path& folder);

}  // namespace velnor::commands
