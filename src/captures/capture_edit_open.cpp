#include "captures/canvas.hpp"
#include "captures/capture_edit.hpp"
#include "captures/entries.hpp"
#include "captures/log.hpp"
#include "drawing/drawings.hpp"
#include "hub/settings/settings.hpp"

namespace velnor::captures::capture_edit {
namespace {

namespace regions = capture::regions;

std::optional<json::Value> inlined(std::optional<json::Value> scene, const CaptureStore& store) {
  if (scene) drawings::inline_assets(*scene, store.source_assets_dir());
  return scene;
}

/// Everything but what a draft may override.
CaptureEdit from_record(const hub::Settings& settings, const CaptureStore& store, const EditRecord& record,
                        const fs::path& frame) {
  CaptureEdit edit{.source_path = record.is_canvas() ? "" : frame.string(),
                   .source_version = written_at(frame),
                   .width = record.frame.width,
                   .height = record.frame.height,
                   .scale = record.frame.scale,
                   .kind = record.frame.kind,
                   .source_id = record.source_id.value_or(""),
                   .origin = record.origin,
                   .crop = record.crop,
                   .scene = inlined(record.scene, store),
                   .annotations_off = record.annotations_off,
                   .cursor = record.cursor,
                   .code = record.code,
                   .ocr = record.ocr,
                   .ax = record.ax,
                   .background = record.background};
  if (auto origin = inlined(record.origin_scene, store)) {
    edit.origin_shapes = drawings::shape_count(*origin);
    if (edit.origin_shapes > 0) edit.origin_scene = std::move(origin);
  }
  if (record.origin) edit.regions.push_back(regions::original(*record.origin));
  for (const auto& area : settings.saved_areas(edit.source_id)) edit.regions.push_back(regions::saved(area));
  if (record.ax) {
    for (auto& element : regions::elements(*record.ax, record.frame.width, record.frame.height)) {
      edit.regions.push_back(std::move(element));
    }
  }
  if (!record.is_canvas() && !record.is_code()) edit.raster = luma_raster(frame);
  return edit;
}

/// A parked edit wins over the record, but a pointer can only be restyled, never added.
void take_draft(CaptureEdit& edit, Draft draft, const CaptureStore& store) {
  edit.draft = true;
  edit.crop = draft.crop;
  edit.scene = inlined(std::move(draft.scene), store);
  edit.annotations_off = draft.annotations_off;
  if (edit.cursor && draft.cursor) edit.cursor = std::move(draft.cursor);
  if (edit.background && draft.background) edit.background = std::move(draft.background);
}

}  // namespace

Result<std::optional<CaptureEdit>> open(const hub::Settings& settings, const CaptureStore& store, std::string_view id) {
  const Capture capture = TRY(store.capture(id));
  if (capture.media_type == MediaType::video) return std::nullopt;
  const auto record = read_record(store, id);
  if (!record) return std::nullopt;
  const fs::path frame = store.root() / CaptureStore::kSources / record->frame.file;
  if (!record->is_canvas() && !entries::is_file(frame)) {
    kLog.warn("capture {}: edit record points at a frame that is gone", id);
    return std::nullopt;
  }
  CaptureEdit edit = from_record(settings, store, *record, frame);
  if (auto draft = read_draft(store, id)) take_draft(edit, *std::move(draft), store);
  return edit;
}

CaptureEdit open_canvas(const hub::Settings& settings, const CaptureStore& store, const canvas::Canvas& canvas) {
  const EditRecord record = canvas.record();
  CaptureEdit edit = from_record(settings, store, record, store.root() / CaptureStore::kSources / record.frame.file);
  edit.unsaved = true;
  return edit;
}

}  // namespace velnor::captures::capture_edit
