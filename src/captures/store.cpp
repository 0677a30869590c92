#include "captures/store.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <shared_mutex>

#include "base/guarded.hpp"
#include "base/text.hpp"
#include "base/time_text.hpp"
#include "captures/entries.hpp"
#include "captures/ids.hpp"
#include "captures/log.hpp"
#include "captures/naming.hpp"

namespace velnor::captures {
namespace {

using entries::is_file;
using entries::is_folder;

constexpr int kCheckedDraws = 1000;

bool is_reserved(std::string_view name) {
  return name == CaptureStore::kPending || name == CaptureStore::kSources || name == CaptureStore::kBackup;
}

std::string_view kind_word(const Capture& record, const Manifest& manifest) {
  if (record.media_type == MediaType::video) return "Recording";
  if (manifest.code) return "Code";
  if (manifest.canvas) return "Canvas";
  return "Screenshot";
}

}  // namespace

struct CaptureStore::Shared {
  mutable std::shared_mutex template_lock;
  std::string naming_template{naming::kDefaultTemplate};
  std::atomic<bool> describing = false;
  mutable std::mutex records;
  Guarded<Retention> retention;
};

CaptureStore::CaptureStore(fs::path root, std::string app_version, const cursor::Registry* cursors)
    : root_(std::move(root)),
      app_version_(std::move(app_version)),
      shared_(std::make_shared<Shared>()),
      cursors_(cursors) {}

Result<CaptureStore> CaptureStore::open(const fs::path& data_folder, std::string app_version,
                                        const cursor::Registry* cursors) {
  const fs::path root = data_folder / "captures";
  std::error_code error;
  fs::create_directories(root / kBackup, error);
  if (error) return std::unexpected(Error(error).context("creating the capture root at {}", root));
  for (const std::string_view reserved : {kPending, kSources}) {
    fs::create_directories(root / reserved, error);
    if (error) return std::unexpected(Error(error));
  }
  // A rewrite that was cut short left its folder aside; the capture itself is whole. The pictures that a crop showed
  // behind its selection, and their ink, belong to a crop that ended with the program that made it.
  for (fs::directory_iterator entry(root / kPending, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    const bool crop_backdrop = name.starts_with(kBackdropPrefix) && name.ends_with(".png");
    if (name.find(kRewriteMark) == std::string::npos && !crop_backdrop) continue;
    std::error_code ignored;
    fs::remove_all(entry->path(), ignored);
  }
  CaptureStore store(root, std::move(app_version), cursors);
  store.remove_stranded();
  return store;
}

void CaptureStore::set_retention(Retention retain) { shared_->retention.exchange(std::move(retain)); }

void CaptureStore::retain(std::string_view id, const annot::CaptureFiles& files) const {
  const Retention retain = shared_->retention.copy();
  if (!retain) return;
  if (auto retained = retain(*this, id, files); !retained) {
    kLog.warn("capture {}: not retained for editing: {}", id, retained.error());
  }
}

void CaptureStore::set_naming_template(std::string text) {
  const std::unique_lock lock(shared_->template_lock);
  shared_->naming_template = std::move(text);
}

std::string CaptureStore::naming_template() const {
  const std::shared_lock lock(shared_->template_lock);
  return shared_->naming_template;
}

void CaptureStore::set_describing(bool on) { shared_->describing = on; }

bool CaptureStore::describing() const { return shared_->describing; }

std::unique_lock<std::mutex> CaptureStore::lock_records() const { return std::unique_lock(shared_->records); }

Result<> CaptureStore::check_id(std::string_view id) {
  if (!is_safe_segment(id) || is_reserved(id)) return fail("invalid capture id: {}", id);
  return {};
}

Result<fs::path> CaptureStore::capture_dir(std::string_view id) const {
  TRY(check_id(id));
  fs::path folder = root_ / id;
  if (!is_folder(folder)) return fail("no such capture: {}", id);
  return folder;
}

Result<fs::path> CaptureStore::any_capture_dir(std::string_view id) const {
  TRY(check_id(id));
  if (fs::path folder = root_ / id; is_folder(folder)) return folder;
  if (fs::path folder = root_ / kBackup / id; is_folder(folder)) return folder;
  return fail("no such capture: {}", id);
}

std::optional<fs::path> CaptureStore::sidecar_path(std::string_view id) const {
  const auto folder = capture_dir(id);
  if (!folder) return std::nullopt;
  fs::path sidecar = *folder / fmt::format("{}.annot.json", id);
  if (!is_file(sidecar)) return std::nullopt;
  return sidecar;
}

fs::path CaptureStore::sources_file(std::string_view id, std::string_view suffix) const {
  return root_ / kSources / fmt::format("{}{}", id, suffix);
}

Result<fs::path> CaptureStore::draft_path(std::string_view id) const {
  TRY(check_id(id));
  return sources_file(id, ".draft.json");
}

Result<fs::path> CaptureStore::edit_record_path(std::string_view id) const {
  TRY(check_id(id));
  return sources_file(id, ".edit.json");
}

Result<fs::path> CaptureStore::source_frame_path(std::string_view id) const {
  TRY(check_id(id));
  return sources_file(id, ".png");
}

Result<fs::path> CaptureStore::channel_source_path(std::string_view id, annot::AudioChannelKind kind) const {
  TRY(check_id(id));
  return sources_file(id, kind == annot::AudioChannelKind::system ? ".sys.wav" : ".mic.wav");
}

fs::path CaptureStore::source_assets_dir() const { return root_ / kSources / "assets"; }

bool CaptureStore::export_failed(std::string_view id) const {
  return check_id(id) && is_file(sources_file(id, ".failed"));
}

fs::path CaptureStore::pending_capture_path() const {
  return root_ / kPending /
         fmt::format("{}{}-{}.png", kBackdropPrefix, timestamp_slug_ms(std::chrono::system_clock::now()), short_id());
}

fs::path CaptureStore::reserve_recording_path() const {
  return root_ / kPending /
         fmt::format("recording-{}-{}.mp4", timestamp_slug(std::chrono::system_clock::now()), short_id());
}

Result<std::vector<std::string>> CaptureStore::live_dir_names() const {
  std::error_code error;
  fs::directory_iterator entry(root_, error);
  if (error) return std::unexpected(Error(error).context("reading {}", root_));
  std::vector<std::string> names;
  for (const fs::directory_iterator end; entry != end; entry.increment(error)) {
    // A link to a folder is no capture, nor is one to nothing.
    const bool folder = entries::is_own_folder(*entry, error);
    if (error) return std::unexpected(Error(error).context("reading {}", entry->path()));
    std::string name = text::to_utf8_lossy(entry->path().filename().native());
    if (folder && !is_reserved(name)) names.push_back(std::move(name));
  }
  if (error) return std::unexpected(Error(error).context("reading {}", root_));
  return names;
}

std::string CaptureStore::mint_capture_id(WallTime time) const {
  std::set<std::string, std::less<>> taken;
  for (const std::string& name : live_dir_names().value_or(std::vector<std::string>{})) {
    if (auto word = trailing_short_id(name)) taken.insert(*std::move(word));
  }
  std::string word = capture_short_id();
  for (int draw = 1; draw < kCheckedDraws && taken.contains(word); ++draw) word = capture_short_id();
  if (taken.contains(word)) word = capture_short_id();
  return fmt::format("capture-{}-{}", timestamp_slug_ms(time), word);
}

Manifest CaptureStore::manifest_or_default(const fs::path& folder) const {
  if (auto manifest = read_manifest(folder)) return *std::move(manifest);
  return {.created = created_at(folder), .app_version = app_version_};
}

Manifest CaptureStore::fresh_manifest(WallTime time, const std::optional<std::string>& app,
                                      const std::optional<std::string>& window_title,
                                      const std::optional<std::string>& url, CaptureKind kind,
                                      const std::optional<CapturedBy>& captured_by, bool archived_now) const {
  Manifest manifest{.created = to_rfc3339(time), .app_version = app_version_};
  if (archived_now) manifest.archived = now_stamp();
  manifest.app = app;
  manifest.window_title = window_title;
  manifest.url = url;
  manifest.canvas = kind == CaptureKind::canvas;
  manifest.code = kind == CaptureKind::code;
  manifest.captured_by = captured_by;
  return manifest;
}

Capture CaptureStore::labelled(Capture record, const Manifest& manifest) const {
  const bool describing_now = describing();
  naming::NamingContext context{
      .kind = std::string(kind_word(record, manifest)),
      .shortid = trailing_short_id(record.id).value_or(record.id),
      .app = manifest.app,
      .window = manifest.window_title,
  };
  if (const auto created = parse_rfc3339(record.created_at)) {
    context.at = naming::LocalTime{*created, naming::local_offset(*created)};
  }
  if (describing_now && manifest.guessed) {
    context.headline = manifest.guessed->headline;
    context.summary = manifest.guessed->summary;
  }
  {
    const std::shared_lock lock(shared_->template_lock);
    record.suggested_title = naming::render(shared_->naming_template, context);
  }
  record.captured_by = manifest.captured_by;
  record.guessed = describing_now ? manifest.guessed : std::nullopt;
  return record;
}

}  // namespace velnor::captures
