#include "cloud/update/installation.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "base/process.hpp"
#include "base/unique_fd.hpp"
#include "base/utility.hpp"

namespace velnor::cloud {
namespace {

using Reader = Handle<archive, archive_read_free>;

std::unexpected<Error> fail_reading(const Reader& reader) {
  const char* const reason = archive_error_string(reader.get());
  return fail("{}", reason ? reason : "damaged archive");
}

/// No link is ever unpacked, so a path that passes here stays inside the folder.
Result<fs::path> checked_path(archive_entry* entry) {
  const char* const name = archive_entry_pathname(entry);
  if (name == nullptr) return fail("an entry has no usable name");
  const fs::path path = name;
  if (path.is_absolute() || std::ranges::count(path, fs::path("..")) > 0) return fail("{} leaves the folder", path);
  const auto type = archive_entry_filetype(entry);
  if ((type != AE_IFREG && type != AE_IFDIR) || archive_entry_hardlink(entry) != nullptr) {
    return fail("{} is neither a file nor a folder", path);
  }
  return path;
}

Result<> unpack_entry(const Reader& reader, archive_entry* entry, const fs::path& folder) {
  const fs::path target = folder / TRY(checked_path(entry));
  if (archive_entry_filetype(entry) == AE_IFDIR) return fsutil::ensure_dir(target);

  TRY(fsutil::ensure_dir(target.parent_path()));
  const mode_t mode = (archive_entry_perm(entry) & S_IXUSR) ? 0755 : 0644;
  const UniqueFd file(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (!file) return fail_errno("creating {}", target);
  if (archive_read_data_into_fd(reader.get(), file.get()) != ARCHIVE_OK) return fail_reading(reader);
  if (::fsync(file.get()) != 0) return fail_errno("saving {}", target);
  return {};
}

Result<> unpack(std::string_view bytes, const fs::path& folder) {
  const Reader reader(archive_read_new());
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) return fail_reading(reader);
  while (true) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) return {};
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return fail_reading(reader);
    TRY(unpack_entry(reader, entry, folder));
  }
}

Result<fs::path> only_entry(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (entries != fs::directory_iterator()) {
    const fs::path first = entries->path();
    if (entries.increment(error) == fs::directory_iterator() && !error) return first;
  }
  return fail("the update is not an archive of one folder");
}

bool is_installed(const fs::path& program) {
  std::error_code error;
  return process::is_executable(program) && fs::exists(program.parent_path() / Installation::kMarker, error);
}

}  // namespace

Result<Installation> Installation::of(const fs::path& program) {
  if (!is_installed(program)) return fail("{} is not an installed copy of Velnor", program.parent_path());
  return Installation(program);
}

Result<> Installation::replace_with(std::string_view archive) const {
  const fs::path folder = program_.parent_path();
  const auto staging = TRY(fsutil::TempDir::create_in(folder.parent_path(), ".velnor-update"));
  TRY(unpack(archive, staging.path()), "unpacking the update");
  const fs::path unpacked = TRY(only_entry(staging.path()));
  if (!is_installed(unpacked / program_.filename())) return fail("the update holds no installed copy of Velnor");

  // The old version ends up in the staging folder, and goes with it.
  if (::renameat2(AT_FDCWD, unpacked.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) != 0) {
    return fail_errno("replacing {}", folder);
  }
  return {};
}

}  // namespace velnor::cloud
