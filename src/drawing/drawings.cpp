#include "drawing/drawings.hpp"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>

#include "base/base64.hpp"
#include "base/crypto.hpp"
#include "base/logging.hpp"
#include "base/text.hpp"
#include "base/time_text.hpp"

namespace velnor::drawings {
namespace {

constexpr logging::Logger kLog{"velnor::drawings"};
constexpr std::string_view kSceneFormat = "velnor/scene@1";
constexpr std::string_view kLogFormat = "velnor/drawlog@1";
constexpr std::string_view kSavedSuffix = ".velnor.json";
constexpr std::string_view kSessionSuffix = ".session.json";
constexpr std::uintmax_t kMaxImageFile = 64ull << 20;

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool is_live(const json::Value& shape) {
  const auto* fields = shape["fields"].get_if<json::Object>();
  if (!fields || !fields->contains("type") || !fields->contains("geometry")) return false;
  const auto deleted = fields->find("deleted");
  return deleted == fields->end() || deleted->second != json::Value(true);
}

const json::Array* shapes_of(const json::Value& doc) { return doc["shapes"].get_if<json::Array>(); }

/// The "src" string of every image shape, in order.
template <class F>
void for_each_image_source(json::Value& doc, F visit) {
  auto* object = doc.get_if<json::Object>();
  if (!object) return;
  auto shapes = object->find("shapes");
  if (shapes == object->end()) return;
  auto* array = shapes->second.get_if<json::Array>();
  if (!array) return;
  for (json::Value& shape : *array) {
    auto* fields = shape.get_if<json::Object>();
    if (!fields) continue;
    auto f = fields->find("fields");
    if (f == fields->end()) continue;
    auto* inner = f->second.get_if<json::Object>();
    if (!inner || (*inner)["type"] != json::Value("image")) continue;
    auto geometry = inner->find("geometry");
    if (geometry == inner->end()) continue;
    auto* g = geometry->second.get_if<json::Object>();
    if (!g) continue;
    auto src = g->find("src");
    if (src == g->end()) continue;
    if (auto* text = src->second.get_if<std::string>()) visit(*text);
  }
}

std::string_view extension_of_mime(std::string_view mime) {
  if (mime == "image/gif") return "gif";
  if (mime == "image/bmp") return "bmp";
  if (mime == "image/jpeg") return "jpg";
  if (mime == "image/webp") return "webp";
  return "png";
}

bool is_asset_name(std::string_view name) {
  return name.size() == 64 &&
         std::ranges::all_of(name, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string saved_label(std::string_view id) {
  std::string label(id);
  std::ranges::replace(label, '-', ' ');
  return label;
}

std::string saved_at_of(const json::Value& doc) {
  const auto* text = doc["savedAt"].get_if<std::string>();
  return text ? *text : std::string();
}

bool ends_with_suffix(const std::string& name, std::string_view suffix, std::size_t min_size) {
  return name.size() >= min_size && name.ends_with(suffix);
}

/// Moves `from` to `to` unless `to` exists.
Result<bool> claim(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  return fail_errno("saving {}", to);
}

/// A file that is already gone counts as removed.
Result<> remove_file(const fs::path& path) {
  std::error_code error;
  if (!fs::remove(path, error) && error && error != std::errc::no_such_file_or_directory) {
    return std::unexpected(Error(error).context("deleting {}", path));
  }
  return {};
}

}  // namespace

std::string file_safe(std::string_view id) {
  std::string safe;
  safe.reserve(id.size());
  for (char c : id) safe.push_back(is_ascii_alnum(c) ? c : '-');
  return safe;
}

std::size_t shape_count(const json::Value& doc) {
  const json::Array* shapes = shapes_of(doc);
  return shapes ? static_cast<std::size_t>(std::ranges::count_if(*shapes, is_live)) : 0;
}

std::vector<std::string> shape_ids(const json::Value& doc) {
  std::vector<std::string> ids;
  if (const json::Array* shapes = shapes_of(doc)) {
    for (const json::Value& shape : *shapes) {
      const auto* id = shape["id"].get_if<std::string>();
      if (id && is_live(shape)) ids.push_back(*id);
    }
  }
  std::ranges::sort(ids);
  return ids;
}

void stamp_saved_at(json::Value& doc, WallTime now) {
  if (auto* object = doc.get_if<json::Object>()) (*object)["savedAt"] = to_rfc3339(now);
}

std::optional<json::Value> read_document(const fs::path& file) {
  auto text = fsutil::read_file(file);
  if (!text) return std::nullopt;
  auto doc = json::read<json::Value>(*text);
  if (!doc || !doc->get_if<json::Object>() || (*doc)["format"] != json::Value(kSceneFormat)) return std::nullopt;
  return *std::move(doc);
}

Result<> externalize_assets(json::Value& doc, const fs::path& assets) {
  struct Noted {
    std::string name;
    std::string mime;
    std::size_t bytes;
  };
  std::vector<Noted> noted;
  std::optional<Error> failure;
  for_each_image_source(doc, [&](std::string& src) {
    if (failure || src.size() < 5 || !src.starts_with("data:")) return;
    const std::size_t comma = src.find(',');
    if (comma == std::string::npos) return;
    const std::string_view header = std::string_view(src).substr(5, comma - 5);
    if (header.size() < 7 || !header.ends_with(";base64")) return;
    const std::string mime(header.substr(0, header.size() - 7));
    auto bytes = base64::decode(std::string_view(src).substr(comma + 1));
    if (!bytes) return;
    std::string name = crypto::sha256_hex(*bytes);
    const fs::path file = assets / fmt::format("{}.{}", name, extension_of_mime(mime));
    std::error_code ignored;
    if (!fs::exists(file, ignored)) {
      if (auto written = fsutil::write_atomic(file, *bytes); !written) {
        failure = std::move(written).error().context("writing {}", file);
        return;
      }
    }
    src = "asset:" + name;
    noted.push_back({std::move(name), mime, bytes->size()});
  });
  if (failure) return std::unexpected(std::move(*failure));
  if (noted.empty()) return {};
  auto& object = *doc.get_if<json::Object>();
  auto [entry, _] = object.try_emplace("assets", json::Object{});
  if (auto* table = entry->second.get_if<json::Object>()) {
    for (Noted& asset : noted) {
      (*table)[asset.name] = json::Object{{"bytes", asset.bytes}, {"mime", std::move(asset.mime)}};
    }
  }
  return {};
}

void inline_assets(json::Value& doc, const fs::path& assets) {
  std::map<std::string, std::string, std::less<>> mimes;
  if (const auto* table = doc["assets"].get_if<json::Object>()) {
    for (const auto& [name, entry] : *table) {
      if (const auto* mime = entry["mime"].get_if<std::string>()) mimes.emplace(name, *mime);
    }
  }
  if (mimes.empty()) return;
  for_each_image_source(doc, [&](std::string& src) {
    if (src.size() < 6 || !src.starts_with("asset:")) return;
    const std::string_view name = std::string_view(src).substr(6);
    // Only the names that moving an image out writes: anything else could lead out of the folder.
    if (!is_asset_name(name)) return;
    const auto mime = mimes.find(name);
    if (mime == mimes.end()) return;
    auto bytes = fsutil::read_file(assets / fmt::format("{}.{}", name, extension_of_mime(mime->second)));
    if (!bytes) {
      kLog.warn("drawing asset {} is missing", name);
      return;
    }
    src = fmt::format("data:{};base64,{}", mime->second, base64::encode(*bytes));
  });
}

std::optional<std::string> image_file_to_data_url(const fs::path& file) {
  const std::string name = file.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  const std::string extension = text::to_lower_ascii(std::string_view(name).substr(dot + 1));
  std::string_view mime;
  if (extension == "jpeg" || extension == "jpg")
    mime = "image/jpeg";
  else if (extension == "webp")
    mime = "image/webp";
  else if (extension == "png")
    mime = "image/png";
  else if (extension == "gif")
    mime = "image/gif";
  else if (extension == "bmp")
    mime = "image/bmp";
  else
    return std::nullopt;
  std::error_code error;
  const std::uintmax_t size = fs::file_size(file, error);
  if (error || size > kMaxImageFile) return std::nullopt;
  auto bytes = fsutil::read_file(file, kMaxImageFile);
  if (!bytes) return std::nullopt;
  return fmt::format("data:{};base64,{}", mime, base64::encode(*bytes));
}

SavedDrawing entry_for(std::string id, const json::Value& doc, EntryKind kind) {
  SavedDrawing row{.saved_at = saved_at_of(doc),
                   .shapes = shape_count(doc),
                   .autosave = kind == EntryKind::last_autosave,
                   .deletable = kind == EntryKind::saved};
  switch (kind) {
    case EntryKind::last_autosave: row.label = "Last session autosave"; break;
    case EntryKind::previous: row.label = "Previous scene"; break;
    case EntryKind::saved: row.label = saved_label(id); break;
  }
  row.id = std::move(id);
  return row;
}

// Document requests.

std::optional<json::Value> DocumentRequests::pull_document(const std::string& source) {
  const std::string uuid = crypto::uuid_v4();
  std::string compact;
  std::ranges::copy_if(uuid, std::back_inserter(compact), [](char c) { return c != '-'; });
  std::future<json::Value> answer;
  {
    auto pending = pending_.lock();
    Pending& entry = (*pending)[compact];
    entry.source = source;
    answer = entry.answer.get_future();
  }
  if (!send_(source, json::to_raw(json::Object{{"nonce", compact}}))) {
    forget(compact);
    kLog.debug("drawings: no overlay on {} to read a document from", source);
    return std::nullopt;
  }
  const bool arrived = answer.wait_for(wait_) == std::future_status::ready;
  forget(compact);
  if (!arrived) {
    kLog.warn("drawings: {}'s overlay did not return a document in time", source);
    return std::nullopt;
  }
  return answer.get();
}

void DocumentRequests::resolve(const std::string& nonce, const std::string& source, json::Value doc) {
  auto pending = pending_.lock();
  const auto entry = pending->find(nonce);
  if (entry == pending->end()) return;
  if (entry->second.source != source) {
    kLog.warn("drawings: {}'s overlay answered a request meant for {}", source, entry->second.source);
    return;
  }
  entry->second.answer.set_value(std::move(doc));
  pending->erase(entry);
}

void DocumentRequests::forget(const std::string& nonce) { pending_.lock()->erase(nonce); }

// The store.

Result<fs::path> Drawings::folder(std::initializer_list<std::string_view> names) const {
  fs::path path = data_ / "drawings";
  for (std::string_view name : names) path /= name;
  TRY(fsutil::ensure_dir(path), "creating {}", path);
  return path;
}

Result<fs::path> Drawings::drawings_dir() const { return folder({}); }
Result<fs::path> Drawings::saved_dir() const { return folder({"saved"}); }
Result<fs::path> Drawings::assets_dir() const { return folder({"assets"}); }
Result<fs::path> Drawings::log_dir() const { return folder({"log"}); }
Result<fs::path> Drawings::autosave_dir() const { return folder({"autosave"}); }

Result<fs::path> Drawings::last_autosave_path(std::string_view source) const {
  return TRY(autosave_dir()) / (file_safe(source) + ".json");
}

std::vector<SavedDrawing> Drawings::list_drawings(const std::string& source) const {
  std::vector<SavedDrawing> rows;
  if (auto previous = previous_scene(source)) rows.push_back(entry_for("previous", *previous, EntryKind::previous));
  if (auto path = last_autosave_path(source)) {
    if (auto doc = read_document(*path)) rows.push_back(entry_for("autosave", *doc, EntryKind::last_autosave));
  }
  const auto saved = saved_dir();
  if (!saved) return rows;
  std::vector<SavedDrawing> drawings;
  std::error_code error;
  for (fs::directory_iterator it(*saved, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // A name that is the suffix alone has no stem, so it names no drawing.
    if (!ends_with_suffix(name, kSavedSuffix, kSavedSuffix.size() + 1) || !text::is_utf8(name)) continue;
    if (auto doc = read_document(it->path())) {
      drawings.push_back(entry_for(name.substr(0, name.size() - kSavedSuffix.size()), *doc, EntryKind::saved));
    }
  }
  std::ranges::stable_sort(drawings, std::greater<>{}, &SavedDrawing::saved_at);
  rows.insert(rows.end(), std::make_move_iterator(drawings.begin()), std::make_move_iterator(drawings.end()));
  return rows;
}

Result<json::Value> Drawings::read_drawing(const std::string& source, const std::string& id) const {
  if (id == "previous") {
    if (auto previous = previous_scene(source)) return *std::move(previous);
    return fail("that drawing is gone");
  }
  const fs::path path = id == "autosave" ? TRY(last_autosave_path(source))
                                         : TRY(saved_dir()) / (file_safe(id) + std::string(kSavedSuffix));
  auto doc = read_document(path);
  if (!doc) return fail("that drawing can't be read");
  inline_assets(*doc, TRY(assets_dir()));
  return *std::move(doc);
}

Result<SavedDrawing> Drawings::save_document(std::string_view name, json::Value doc) const {
  if (shape_count(doc) == 0) return fail("nothing to save");
  stamp_saved_at(doc, clock_.wall());
  const fs::path saved = TRY(saved_dir());
  std::string base(text::trim(name));
  base = file_safe(base);
  const std::size_t first = base.find_first_not_of('-');
  base = first == std::string::npos ? std::string() : base.substr(first, base.find_last_not_of('-') - first + 1);
  if (base.empty()) base = "drawing";

  // Written aside first, then moved to the first free name in one step that never replaces a file: two saves of one
  // name at once get two names.
  const fs::path aside = saved / fmt::format(".saving-{}", crypto::random_alphanumeric(12));
  TRY(fsutil::write_atomic(aside, json::write(doc, json::Style::pretty)), "saving the drawing");
  std::string candidate = base;
  for (int n = 2;; ++n) {
    std::error_code error;
    const fs::path target = saved / (candidate + std::string(kSavedSuffix));
    if (!fs::exists(target, error)) {
      auto claimed = claim(aside, target);
      if (!claimed) {
        fs::remove(aside, error);
        return std::unexpected(std::move(claimed).error());
      }
      if (*claimed) break;
    }
    candidate = fmt::format("{}-{}", base, n);
  }
  return entry_for(std::move(candidate), doc, EntryKind::saved);
}

Result<> Drawings::delete_saved(const std::string& id) const {
  const fs::path path = TRY(saved_dir()) / (file_safe(id) + std::string(kSavedSuffix));
  return remove_file(path);
}

Result<> Drawings::discard_autosave(const std::string& source) const {
  const fs::path path = TRY(last_autosave_path(source));
  return remove_file(path);
}

std::optional<json::Value> Drawings::previous_scene(const std::string& source) const {
  auto scenes = scenes_.lock();
  const auto found = scenes->find(source);
  if (found == scenes->end()) return std::nullopt;
  return found->second;
}

void Drawings::stash_previous(const std::string& source, json::Value doc) {
  const std::size_t count = shape_count(doc);
  if (count == 0) return;
  const std::vector<std::string> ids = shape_ids(doc);
  if (auto previous = previous_scene(source); previous && shape_ids(*previous) == ids) return;
  std::vector<fs::path> candidates;
  if (auto path = last_autosave_path(source)) candidates.push_back(*path);
  if (auto saved = saved_dir()) {
    std::error_code error;
    for (fs::directory_iterator it(*saved, error), end; !error && it != end; it.increment(error)) {
      if (it->path().native().ends_with(kSavedSuffix)) candidates.push_back(it->path());
    }
  }
  for (const fs::path& candidate : candidates) {
    if (auto on_disk = read_document(candidate); on_disk && shape_ids(*on_disk) == ids) return;
  }
  stamp_saved_at(doc, clock_.wall());
  scenes_.lock()->insert_or_assign(source, std::move(doc));
  kLog.debug("drawings: kept {}'s unsaved drawing ({} shapes) as \"Previous scene\"", source, count);
}

std::pair<Persisted, std::optional<drawing::DrawLogStamp>> Drawings::persist_draw_log(const std::string& source) const {
  const auto snapshot = logs_.draw_log_snapshot(source);
  if (!snapshot) return {Persisted::no_log, std::nullopt};
  const drawing::DrawLogStamp stamp = snapshot->stamp;
  auto folder = log_dir();
  if (!folder) {
    kLog.warn("drawings: persisting {}'s op log failed: {}", source, folder.error());
    return {Persisted::failed, std::nullopt};
  }
  const fs::path path = *folder / (file_safe(source) + ".json");
  if (stamp.count == 0) {
    std::error_code ignored;
    fs::remove(path, ignored);
    return {Persisted::written, stamp};
  }
  // The log keeps its ops as text, so they are joined in rather than encoded again. Members in ascending order.
  json::Writer writer(json::Style::compact);
  writer.begin_object();
  writer.key("epoch");
  writer.integer(stamp.epoch);
  writer.key("format");
  writer.string(kLogFormat);
  writer.key("ops");
  writer.begin_array();
  writer.raw(snapshot->ops_text);
  writer.end_array();
  writer.key("source");
  writer.string(source);
  writer.end_object();
  if (auto written = fsutil::write_atomic(path, std::move(writer).take()); !written) {
    kLog.warn("drawings: persisting {}'s op log failed: {}", source, written.error());
    return {Persisted::failed, std::nullopt};
  }
  kLog.debug("drawings: persisted {}'s op log ({} ops)", source, stamp.count);
  return {Persisted::written, stamp};
}

void Drawings::restore_draw_logs() const {
  auto folder = log_dir();
  if (!folder) return;
  std::error_code error;
  for (fs::directory_iterator it(*folder, error), end; !error && it != end; it.increment(error)) {
    auto text = fsutil::read_file(it->path());
    if (!text) continue;
    auto file = json::read<json::Value>(*text);
    const json::Value* epoch = file ? &(*file)["epoch"] : nullptr;
    std::optional<std::uint64_t> epoch_number;
    if (epoch) {
      if (const auto* signed_epoch = epoch->get_if<std::int64_t>(); signed_epoch && *signed_epoch >= 0) {
        epoch_number = static_cast<std::uint64_t>(*signed_epoch);
      } else if (const auto* big = epoch->get_if<std::uint64_t>()) {
        epoch_number = *big;
      }
    }
    const auto* source = file ? (*file)["source"].get_if<std::string>() : nullptr;
    const auto* ops = file ? (*file)["ops"].get_if<json::Array>() : nullptr;
    if (!file || (*file)["format"] != json::Value(kLogFormat) || !source || !epoch_number || !ops) {
      kLog.warn("drawings: {} is not a drawlog file; skipping", it->path());
      continue;
    }
    logs_.restore_draw_log(*source, *epoch_number, *ops);
    kLog.info("drawings: restored {}'s drawing ({} ops)", *source, ops->size());
  }
}

void Drawings::rotate_autosaves() const {
  auto folder = autosave_dir();
  if (!folder) {
    kLog.warn("drawings: could not rotate autosaves: {}", folder.error());
    return;
  }
  std::error_code error;
  fs::directory_iterator it(*folder, error);
  if (error) {
    kLog.warn("drawings: could not rotate autosaves: {}", Error(error));
    return;
  }
  std::vector<std::string> names;
  for (fs::directory_iterator end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (ends_with_suffix(name, kSessionSuffix, 13) && text::is_utf8(name)) names.push_back(std::move(name));
  }
  for (const std::string& name : names) {
    const fs::path to = *folder / (name.substr(0, name.size() - kSessionSuffix.size()) + ".json");
    std::error_code failed;
    fs::rename(*folder / name, to, failed);
    if (failed) kLog.warn("drawings: could not rotate {}: {}", name, Error(failed));
  }
}

Result<> Drawings::autosave(const std::string& source) const {
  auto doc = requests_.pull_document(source);
  if (!doc) {
    logs_.mark_drawing_dirty(source);
    return {};
  }
  const std::size_t count = shape_count(*doc);
  if (count == 0) {
    kLog.debug("drawings: {} is empty, keeping the previous autosave", source);
    return {};
  }
  stamp_saved_at(*doc, clock_.wall());
  const fs::path assets = TRY(assets_dir());
  TRY(externalize_assets(*doc, assets));
  const fs::path path = TRY(autosave_dir()) / (file_safe(source) + std::string(kSessionSuffix));
  TRY(fsutil::write_atomic(path, json::write(*doc)), "writing {}", path);
  kLog.debug("drawings: autosaved {} ({} shapes)", source, count);
  return {};
}

void Drawings::persist_if_changed(const std::string& source,
                                  std::map<std::string, drawing::DrawLogStamp>& written) const {
  const auto stamp = logs_.draw_log_stamp(source);
  const auto last = written.find(source);
  if (stamp && (last == written.end() || last->second != *stamp)) {
    if (auto persisted = persist_draw_log(source).second) written[source] = *persisted;
  }
}

void Drawings::autosave_round(std::map<std::string, drawing::DrawLogStamp>& written) const {
  for (const std::string& source : logs_.take_dirty_drawings()) {
    persist_if_changed(source, written);
    if (auto saved = autosave(source); !saved) kLog.warn("autosave {} failed: {}", source, saved.error());
  }
}

void Drawings::persist_last_logs(std::map<std::string, drawing::DrawLogStamp>& written) const {
  for (const std::string& source : logs_.take_dirty_drawings()) persist_if_changed(source, written);
}

}  // namespace velnor::drawings
