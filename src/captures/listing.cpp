#include <algorithm>

#include "base/text.hpp"
#include "captures/entries.hpp"
#include "captures/store.hpp"

namespace velnor::captures {
namespace {

using entries::is_file;

/// What the files of folder F named N make of it, before the manifest is read.
enum class Holds { nothing, image, video, awaiting_video };

Holds what_folder_holds(const fs::path& folder, std::string_view name) {
  if (is_file(folder / fmt::format("{}.png", name))) return Holds::image;
  if (is_file(folder / fmt::format("{}.mp4", name))) return Holds::video;
  if (video_sidecar_stem(folder / fmt::format("{}.annot.json", name)) == name) return Holds::awaiting_video;
  return Holds::nothing;
}

void sort_newest_first(std::vector<Capture>& records) {
  std::ranges::sort(records, [](const Capture& a, const Capture& b) { return a.id > b.id; });
}

}  // namespace

std::optional<std::string> video_sidecar_stem(const fs::path& sidecar) {
  constexpr std::string_view kSuffix = ".annot.json";
  const std::string file_name = sidecar.filename().native();
  if (!text::is_utf8(file_name) || file_name.size() <= 10 || !file_name.ends_with(kSuffix)) return std::nullopt;
  const auto media = read_video_media(sidecar);
  if (!media || (*media)["type"] != json::Value("video")) return std::nullopt;
  return file_name.substr(0, file_name.size() - kSuffix.size());
}

std::optional<Capture> CaptureStore::read_capture_at(const fs::path& folder, std::string_view name) const {
  const Holds holds = what_folder_holds(folder, name);
  if (holds == Holds::nothing) return std::nullopt;
  const Manifest manifest = manifest_or_default(folder);
  switch (holds) {
    case Holds::image:
      return labelled(capture_from_path(folder, folder / fmt::format("{}.png", name), manifest), manifest);
    case Holds::video:
      return labelled(video_capture_from_path(folder, folder / fmt::format("{}.mp4", name), manifest), manifest);
    default: {
      const CaptureStatus status = export_failed(name) ? CaptureStatus::failed : CaptureStatus::processing;
      return labelled(pending_video_capture(folder, name, status, manifest), manifest);
    }
  }
}

Result<> CaptureStore::require_capture(std::string_view id) const {
  const fs::path folder = TRY(capture_dir(id));
  if (what_folder_holds(folder, id) == Holds::nothing) return fail("no such capture: {}", id);
  return {};
}

Result<Capture> CaptureStore::capture(std::string_view id) const {
  const fs::path folder = TRY(capture_dir(id));
  auto record = read_capture_at(folder, id);
  if (!record) return fail("no such capture: {}", id);
  return *std::move(record);
}

Result<std::vector<Capture>> CaptureStore::list_captures() const {
  std::vector<Capture> records;
  for (const std::string& name : TRY(live_dir_names())) {
    auto record = read_capture_at(root_ / name, name);
    if (record && !record->archived_at) records.push_back(*std::move(record));
  }
  sort_newest_first(records);
  return records;
}

Result<std::vector<Capture>> CaptureStore::list_archived() const {
  std::vector<Capture> records;
  for (const std::string& name : TRY(live_dir_names())) {
    auto record = read_capture_at(root_ / name, name);
    if (record && record->archived_at) records.push_back(*std::move(record));
  }
  std::error_code error;
  for (fs::directory_iterator entry(root_ / kBackup, error), end; !error && entry != end; entry.increment(error)) {
    std::error_code entry_error;
    if (!entries::is_own_folder(*entry, entry_error)) continue;
    const std::string name = text::to_utf8_lossy(entry->path().filename().native());
    if (auto record = read_capture_at(entry->path(), name)) records.push_back(*std::move(record));
  }
  sort_newest_first(records);
  return records;
}

Result<std::vector<Capture>> ready_captures(const CaptureStore& store, std::span<const std::string> ids) {
  if (ids.empty()) return fail("nothing selected");
  std::vector<Capture> records;
  for (const std::string& id : ids) {
    Capture record = TRY(store.capture(id));
    if (record.status != CaptureStatus::ready) return fail("this capture is not ready yet");
    records.push_back(std::move(record));
  }
  return records;
}

Result<CaptureContext> CaptureStore::capture_context(std::string_view id) const {
  const fs::path folder = TRY(capture_dir(id));
  const Manifest manifest = manifest_or_default(folder);
  return CaptureContext{manifest.app, manifest.window_title, manifest.url};
}

Result<> CaptureStore::set_title(std::string_view id, std::string_view title) const {
  const fs::path folder = TRY(capture_dir(id));
  const auto lock = lock_records();
  Manifest manifest = manifest_or_default(folder);
  manifest.title = text::trim(title);
  return write_manifest(folder, manifest);
}

Result<> CaptureStore::set_insight(std::string_view id, const Insight& insight) const {
  const fs::path folder = TRY(capture_dir(id));
  const auto lock = lock_records();
  Manifest manifest = manifest_or_default(folder);
  manifest.guessed = insight;
  return write_manifest(folder, manifest);
}

}  // namespace velnor::captures
