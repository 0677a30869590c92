#include "captures/manifest.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "base/time_text.hpp"

namespace velnor::captures {
namespace {

WallTime wall_time_of(std::int64_t seconds, std::uint32_t nanoseconds) {
  return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::seconds(seconds) +
                                                                 std::chrono::nanoseconds(nanoseconds)));
}

}  // namespace

Result<Manifest> parse_manifest(std::string_view text) { return json::read<Manifest>(text); }

std::optional<Manifest> read_manifest(const fs::path& folder) {
  const auto text = fsutil::read_file(folder / kManifestFile);
  if (!text) return std::nullopt;
  auto manifest = parse_manifest(*text);
  if (!manifest) return std::nullopt;
  return *std::move(manifest);
}

Result<> write_manifest(const fs::path& folder, const Manifest& manifest) {
  return fsutil::write_atomic(folder / kManifestFile, json::write(manifest, json::Style::pretty));
}

std::string created_at(const fs::path& path) {
  struct statx status{};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &status) != 0) return "";
  if (status.stx_mask & STATX_BTIME) {
    return to_rfc3339(wall_time_of(status.stx_btime.tv_sec, status.stx_btime.tv_nsec));
  }
  if (status.stx_mask & STATX_MTIME) {
    return to_rfc3339(wall_time_of(status.stx_mtime.tv_sec, status.stx_mtime.tv_nsec));
  }
  return "";
}

std::int64_t revision_of(const fs::path& file) {
  struct stat status{};
  if (::stat(file.c_str(), &status) != 0) return 0;
  return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1'000'000;
}

}  // namespace velnor::captures
