#include "captures/capture_edit.hpp"

#include <sys/stat.h>

#include "base/base64.hpp"
#include "base/time_text.hpp"
#include "captures/capture_edit_files.hpp"
#include "captures/ids.hpp"
#include "captures/log.hpp"
#include "drawing/drawings.hpp"
#include "image/png.hpp"

namespace velnor::captures::capture_edit {
namespace {

/// A file that can't be read is taken for one that isn't there; one that doesn't parse is said.
template <class T>
std::optional<T> read_file_of(const Result<fs::path>& path, std::string_view id, std::string_view noun) {
  if (!path) return std::nullopt;
  const auto text = fsutil::read_file(*path);
  if (!text) return std::nullopt;
  auto value = json::read<T>(*text);
  if (!value) {
    kLog.warn("capture {}: unreadable {}: {}", id, noun, value.error());
    return std::nullopt;
  }
  return std::move(*value);
}

Result<> write_pretty(const fs::path& path, const auto& value) {
  TRY(fsutil::write_atomic(path, json::write(value, json::Style::pretty)), "writing {:?}", path.string());
  return {};
}

}  // namespace

Result<> create_sources_dir(const CaptureStore& store) {
  std::error_code error;
  fs::create_directories(store.root() / CaptureStore::kSources, error);
  if (error) return std::unexpected(Error(error).context("creating the sources dir"));
  return {};
}

Result<> externalize_scene(const CaptureStore& store, std::optional<json::Value>& scene) {
  if (!scene) return {};
  const fs::path assets = store.source_assets_dir();
  std::error_code error;
  fs::create_directories(assets, error);
  if (error) return std::unexpected(Error(error).context("creating the source assets dir"));
  return drawings::externalize_assets(*scene, assets);
}

std::optional<EditRecord> read_record(const CaptureStore& store, std::string_view id) {
  auto record = read_file_of<EditRecord>(store.edit_record_path(id), id, "edit record");
  if (!record) return std::nullopt;
  if (record->schema != kSchema) {
    kLog.warn("capture {}: edit record has unknown schema {:?}", id, record->schema);
    return std::nullopt;
  }
  // The frame is a file of the sources folder itself, which editing reads and a typeset sheet overwrites: a record
  // that names a path leads out of the library.
  if (!record->frame.file.empty() && !is_safe_segment(record->frame.file)) {
    kLog.warn("capture {}: edit record names a frame outside the library: {:?}", id, record->frame.file);
    return std::nullopt;
  }
  return std::move(*record);
}

Result<> write_record(const CaptureStore& store, std::string_view id, const EditRecord& record) {
  return write_pretty(TRY(store.edit_record_path(id)), record);
}

std::optional<Draft> read_draft(const CaptureStore& store, std::string_view id) {
  return read_file_of<Draft>(store.draft_path(id), id, "draft");
}

Result<> save_draft(const CaptureStore& store, std::string_view id, const EditSubmission& submission) {
  const fs::path path = TRY(store.draft_path(id));
  TRY(create_sources_dir(store));
  std::optional<json::Value> scene = submission.scene;
  TRY(externalize_scene(store, scene));
  const Draft draft{.crop = submission.crop,
                    .scene = std::move(scene),
                    .annotations_off = submission.annotations_off,
                    .cursor = submission.cursor,
                    .background = submission.background,
                    .saved_at = to_rfc3339(std::chrono::system_clock::now())};
  return write_pretty(path, draft);
}

void discard_draft(const CaptureStore& store, std::string_view id) {
  const auto path = store.draft_path(id);
  if (!path) return;
  std::error_code ignored;
  fs::remove(*path, ignored);
}

Result<> retain(const CaptureStore& store, std::string_view id, const annot::EditSource& source) {
  const fs::path frame = TRY(store.source_frame_path(id));
  TRY(create_sources_dir(store));
  TRY(fsutil::write_atomic(frame, source.frame_png), "writing {:?}", frame.string());
  std::optional<json::Value> scene = source.scene;
  TRY(externalize_scene(store, scene));
  const EditRecord record{.frame = {.file = frame.filename().string(),
                                    .width = source.width,
                                    .height = source.height,
                                    .scale = source.scale,
                                    .kind = source.window ? "window" : "display"},
                          .source_id = source.source_id,
                          .origin = source.area,
                          .crop = source.area,
                          .scene = scene,
                          .origin_scene = scene,
                          .cursor = source.cursor,
                          .mosaics = source.mosaics,
                          .code = source.code};
  return write_record(store, id, record);
}

std::uint64_t written_at(const fs::path& path) {
  struct stat status{};
  if (::stat(path.c_str(), &status) != 0 || status.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(status.st_mtim.tv_sec) * 1000 +
         static_cast<std::uint64_t>(status.st_mtim.tv_nsec) / 1'000'000;
}

std::optional<Raster> luma_raster(const fs::path& path) {
  const auto bytes = fsutil::read_file(path);
  if (!bytes) return std::nullopt;
  const auto picture = image::decode_rgba_png(*bytes);
  if (!picture || !picture->valid()) return std::nullopt;
  const image::LumaRaster luma =
      image::downscale_luma(picture->bytes, picture->width, picture->height, image::kRgbaLuma);
  const std::string_view cells(reinterpret_cast<const char*>(luma.bytes.data()), luma.bytes.size());
  return Raster{.width = luma.width, .height = luma.height, .luma = base64::encode(cells)};
}

}  // namespace velnor::captures::capture_edit
