#pragma once

#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace velnor {
namespace fs = std::filesystem;
}

namespace velnor::fsutil {

enum class Access { usual, owner_only };

/// Fails with `std::errc::file_too_large` rather than read more than `limit` bytes. The error is the system's own, and
/// doesn't name the file.
Result<std::string> read_file(const fs::path& file, std::size_t limit = std::numeric_limits<std::size_t>::max());

struct FileHead {
  std::string bytes;
  /// Whether `bytes` is all that the file holds.
  bool whole = false;
};
/// The first `size` bytes of a file, or all of a shorter one.
Result<FileHead> read_file_head(const fs::path& file, std::size_t size);

/// Replaces `target` in one step, so that a reader or a crash sees the old content or the new. A failure leaves nothing
/// behind. With `owner_only`, nobody else can read the content at any moment.
Result<> write_atomic(const fs::path& target, std::string_view bytes, Access access = Access::usual);

/// Creates the folder and its missing parents. With `owner_only`, also closes a folder that exists to everyone else.
Result<> ensure_dir(const fs::path& folder, Access access = Access::usual);

/// A new folder that only its owner can enter, removed with all it holds when this object goes.
class TempDir {
 public:
  static Result<TempDir> create(std::string_view prefix = "velnor");
  static Result<TempDir> create_in(const fs::path& parent, std::string_view prefix);

  TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  TempDir& operator=(TempDir&& other) noexcept {
    path_.swap(other.path_);
    return *this;
  }
  ~TempDir();

  const fs::path& path() const { return path_; }

 private:
  explicit TempDir(fs::path path) : path_(std::move(path)) {}

  fs::path path_;
};

}  // namespace velnor::fsutil
