#include "base/text.hpp"
#include "base/time_text.hpp"
#include "captures/entries.hpp"
#include "captures/ids.hpp"
#include "captures/log.hpp"
#include "captures/store.hpp"

namespace velnor::captures {
namespace {

constexpr std::chrono::seconds kArchiveKept{1'209'600};
constexpr std::chrono::seconds kBackupKept{2'592'000};

using entries::is_file;
using entries::is_taken;

Result<> remove_folder(const fs::path& folder) {
  std::error_code error;
  fs::remove_all(folder, error);
  if (error) return std::unexpected(Error(error));
  return {};
}

}  // namespace

Age aged_past(const std::optional<std::string>& stamp, WallTime now, std::chrono::seconds limit) {
  if (!stamp) return Age::unparsable;
  const auto then = parse_rfc3339(*stamp);
  if (!then) return Age::unparsable;
  const auto age = now - *then;
  if (age < WallTime::duration::zero()) return Age::young;
  return std::chrono::floor<std::chrono::seconds>(age) < limit ? Age::young : Age::aged;
}

Result<fs::path> CaptureStore::archive_capture(std::string_view id) const {
  fs::path folder = TRY(capture_dir(id));
  TRY(require_capture(id));
  const auto lock = lock_records();
  Manifest manifest = manifest_or_default(folder);
  if (manifest.archived) return folder;
  manifest.archived = now_stamp();
  TRY(write_manifest(folder, manifest), "archiving {}", id);
  return folder;
}

Result<> CaptureStore::unarchive_capture(std::string_view id) const {
  const auto lock = lock_records();
  const fs::path found = TRY(any_capture_dir(id));
  const fs::path folder = root_ / id;
  if (found != folder) {
    if (is_taken(folder)) return fail("{} is already in the capture root", id);
    if (::rename(found.c_str(), folder.c_str()) != 0) return fail_errno("restoring {}", id);
  }
  Manifest manifest = manifest_or_default(folder);
  manifest.archived.reset();
  manifest.backed_up.reset();
  TRY(write_manifest(folder, manifest), "unarchiving {}", id);
  return {};
}

void CaptureStore::purge_sources(std::string_view id) const {
  const std::string prefix = fmt::format("{}.", id);
  std::error_code error;
  for (fs::directory_iterator entry(root_ / kSources, error), end; !error && entry != end; entry.increment(error)) {
    if (!text::to_utf8_lossy(entry->path().filename().native()).starts_with(prefix)) continue;
    std::error_code ignored;
    fs::remove_all(entry->path(), ignored);
  }
}

Result<> CaptureStore::delete_capture(std::string_view id) const {
  const auto lock = lock_records();
  const fs::path folder = TRY(any_capture_dir(id));
  purge_sources(id);
  TRY(remove_folder(folder), "deleting {}", id);
  return {};
}

Result<> CaptureStore::delete_all_archived() const {
  const std::vector<Capture> archived = TRY(list_archived());
  const auto lock = lock_records();
  for (const Capture& record : archived) {
    purge_sources(record.id);
    TRY(remove_folder(record.dir), "deleting {}", fs::path(record.dir));
  }
  return {};
}

Result<> CaptureStore::back_up_steps(const fs::path& folder, const std::string& name, Manifest manifest) const {
  const fs::path target = root_ / kBackup / name;
  if (is_taken(target)) return fail("{} is already in {}", name, kBackup);
  manifest.backed_up = now_stamp();
  TRY(write_manifest(folder, manifest));
  purge_sources(name);
  // A recording whose video never came reads as failed from now on; the marker outlives the purge.
  if (!is_file(folder / fmt::format("{}.png", name)) && !is_file(folder / fmt::format("{}.mp4", name))) {
    mark_export_failed(name);
  }
  if (::rename(folder.c_str(), target.c_str()) != 0) return fail_errno("moving {} into {}", name, kBackup);
  return {};
}

void CaptureStore::sweep_backups(WallTime now, SweepCounts& counts) const {
  std::error_code error;
  for (fs::directory_iterator entry(root_ / kBackup, error), end; !error && entry != end; entry.increment(error)) {
    std::error_code entry_error;
    if (!entries::is_own_folder(*entry, entry_error)) continue;
    const fs::path folder = entry->path();
    const std::string name = text::to_utf8_lossy(folder.filename().native());
    const auto lock = lock_records();
    Manifest manifest = manifest_or_default(folder);
    switch (aged_past(manifest.backed_up, now, kBackupKept)) {
      case Age::unparsable:
        manifest.backed_up = now_stamp();
        (void)write_manifest(folder, manifest);
        break;
      case Age::young: break;
      case Age::aged:
        purge_sources(name);
        if (auto removed = remove_folder(folder); !removed) {
          kLog.warn("captures: could not delete backed-up {}: {}", name, removed.error().message());
        } else {
          ++counts.deleted;
        }
        break;
    }
  }
}

SweepCounts CaptureStore::sweep() const {
  const WallTime now = std::chrono::system_clock::now();
  SweepCounts counts;
  for (const std::string& name : live_dir_names().value_or(std::vector<std::string>{})) {
    const fs::path folder = root_ / name;
    const auto lock = lock_records();
    auto manifest = read_manifest(folder);
    if (!manifest || !manifest->archived) continue;
    switch (aged_past(manifest->archived, now, kArchiveKept)) {
      case Age::unparsable:
        manifest->archived = now_stamp();
        (void)write_manifest(folder, *manifest);
        break;
      case Age::young: break;
      case Age::aged:
        if (auto moved = back_up_steps(folder, name, *std::move(manifest)); !moved) {
          kLog.warn("captures: could not back up {}: {}", name, moved.error());
        } else {
          ++counts.backed_up;
        }
        break;
    }
  }
  sweep_backups(now, counts);
  if (counts.backed_up > 0 || counts.deleted > 0) {
    kLog.info("captures: swept the archive — {} backed up, {} deleted", counts.backed_up, counts.deleted);
  }
  return counts;
}

}  // namespace velnor::captures
