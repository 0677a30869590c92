#include "base/fsutil.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "base/crypto.hpp"
#include "base/text.hpp"
#include "base/unique_fd.hpp"

namespace velnor::fsutil {
namespace {

Result<> write_new(const fs::path& file, std::string_view bytes, Access access) {
  const mode_t mode = access == Access::owner_only ? 0600 : 0666;
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (!fd) return fail_errno();
  TRY(write_all(fd.get(), bytes));
  // Without this, a power cut after the rename can leave the target empty: the rename may reach the disk first.
  if (::fsync(fd.get()) != 0) return fail_errno();
  if (::close(fd.release()) != 0) return fail_errno();
  return {};
}

Result<> write_and_rename(const fs::path& temporary, const fs::path& target, std::string_view bytes, Access access) {
  TRY(write_new(temporary, bytes, access), "writing {}", temporary);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return fail_errno("renaming into {}", target);
  return {};
}

}  // namespace

// Both readers open without waiting: a pipe that stands where a file should is read as far as it holds, and its reader
// never waits for a writer.
Result<std::string> read_file(const fs::path& file, std::size_t limit) {
  const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return fail_errno();
  std::string bytes;
  if (struct stat status{}; ::fstat(fd.get(), &status) == 0 && std::cmp_less_equal(status.st_size, limit)) {
    bytes.reserve(static_cast<std::size_t>(status.st_size));
  }
  std::array<char, 65536> buffer;
  while (const ssize_t size = TEMP_FAILURE_RETRY(::read(fd.get(), buffer.data(), buffer.size()))) {
    if (size < 0) return fail_errno();
    bytes.append(buffer.data(), static_cast<std::size_t>(size));
    if (bytes.size() > limit) return std::unexpected(Error(std::make_error_code(std::errc::file_too_large)));
  }
  return bytes;
}

Result<FileHead> read_file_head(const fs::path& file, std::size_t size) {
  const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return fail_errno();
  FileHead head{std::string(size + 1, '\0')};
  std::size_t filled = 0;
  while (filled < head.bytes.size()) {
    const ssize_t got = TEMP_FAILURE_RETRY(::read(fd.get(), head.bytes.data() + filled, head.bytes.size() - filled));
    if (got < 0) return fail_errno();
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  // One byte more than asked tells whether the file goes on.
  head.whole = filled <= size;
  head.bytes.resize(std::min(filled, size));
  return head;
}

Result<> write_atomic(const fs::path& target, std::string_view bytes, Access access) {
  if (!target.has_relative_path()) return fail("path has no parent");
  const fs::path temporary =
      target.parent_path() /
      fmt::format(".{}.tmp-{}", text::to_utf8_lossy(target.filename().native()), crypto::random_alphanumeric(8));
  auto result = write_and_rename(temporary, target, bytes, access);
  if (!result) ::unlink(temporary.c_str());
  return result;
}

Result<> ensure_dir(const fs::path& folder, Access access) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (!error && access == Access::owner_only) fs::permissions(folder, fs::perms::owner_all, error);
  if (error) return std::unexpected(Error(error).context("creating {}", folder));
  return {};
}

Result<TempDir> TempDir::create(std::string_view prefix) {
  std::error_code error;
  const fs::path parent = fs::temp_directory_path(error);
  if (error) return std::unexpected(Error(error).context("finding the temporary folder"));
  return create_in(parent, prefix);
}

Result<TempDir> TempDir::create_in(const fs::path& parent, std::string_view prefix) {
  std::string pattern = parent / fmt::format("{}-XXXXXX", prefix);
  if (::mkdtemp(pattern.data()) == nullptr) return fail_errno("creating a folder in {}", parent);
  return TempDir(pattern);
}

TempDir::~TempDir() {
  std::error_code ignored;
  if (!path_.empty()) fs::remove_all(path_, ignored);
}

}  // namespace velnor::fsutil
