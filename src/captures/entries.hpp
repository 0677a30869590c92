#pragma once

#include <system_error>

#include "base/fsutil.hpp"

/// What stands under a name in the library, asked without throwing: a name that can't be looked at counts as nothing.
namespace velnor::captures::entries {

inline bool is_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

inline bool is_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

/// A folder by the entry's own type, never by what a link leads to. A link is told apart first, so that one leading
/// nowhere isn't an error; both answers come from the listing itself wherever the file system gives the type there.
inline bool is_own_folder(const fs::directory_entry& entry, std::error_code& error) {
  return !entry.is_symlink(error) && !error && entry.is_directory(error);
}

/// Anything at all, a link that leads nowhere included.
inline bool is_taken(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

}  // namespace velnor::captures::entries
