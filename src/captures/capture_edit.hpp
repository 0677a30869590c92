#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ax/ui_pass.hpp"
#include "base/json.hpp"
#include "base/rect.hpp"
#include "capture/regions/offered.hpp"
#include "captures/annot.hpp"
#include "captures/code_source.hpp"
#include "captures/store.hpp"
#include "captures/text_pass.hpp"
#include "cursor/mark.hpp"

/// What keeps a saved screenshot, code sheet or canvas editable, in the store's ".sources": the edit record (what the
/// capture was made from and the state of its last save), the clean source frame, and a draft of an edit that was
/// parked without saving.
namespace velnor::hub {
class Settings;
}
namespace velnor::captures::canvas {
struct Canvas;
}

namespace velnor::captures::capture_edit {

inline constexpr std::string_view kSchema = "velnor/captureedit@1";

/// The retained source image.
struct FrameRef {
  /// Its file name inside ".sources"; empty for a canvas.
  std::string file;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  /// Pixels per point of the display it came from.
  double scale = 1;
  /// "display" or "window"; canvases are "display".
  std::string kind = "display";
  JSON_FIELDS(file, width, height, scale, kind)

  bool operator==(const FrameRef&) const = default;
};

/// Positions and sizes named as fractions are fractions of the retained frame, origin top left.
struct EditRecord {
  std::string schema{kSchema};
  FrameRef frame;
  /// The source it was taken from, "display:<n>" or "window:<n>"; every writer sets it, and an old record may not.
  std::optional<std::string> source_id;
  /// The area the capture first showed.
  std::optional<Rect> origin;
  /// The published image's crop; none for the whole frame.
  std::optional<Rect> crop;
  /// The published image's drawn scene, as the drawing page's document.
  std::optional<json::Value> scene;
  std::optional<json::Value> origin_scene;
  bool annotations_off = false;
  std::optional<cursor::CursorMark> cursor;
  std::optional<ocr::TextPass> ocr;
  std::optional<ax::UiPass> ax;
  /// Boxes of the mosaics baked into the published image, in frame pixels.
  std::vector<std::array<std::int64_t, 4>> mosaics;
  /// Set for a code sheet.
  std::optional<code::CodeSource> code;
  /// Set for a canvas: the sheet's colour.
  std::optional<std::string> background;
  JSON_FIELDS(schema, frame, (source_id, or_null), (origin, or_null), (crop, or_null), (scene, or_null),
              (origin_scene, or_null), (annotations_off, defaulted), (cursor, or_null), (ocr, or_null), (ax, or_null),
              (mosaics, defaulted), (code, or_null), (background, or_null))

  bool is_canvas() const { return background.has_value(); }
  bool is_code() const { return code.has_value(); }
};

/// An edit parked without saving: only what the editor needs to resume it.
struct Draft {
  std::optional<Rect> crop;
  std::optional<json::Value> scene;
  bool annotations_off = false;
  std::optional<cursor::CursorMark> cursor;
  std::optional<std::string> background;
  /// When it was parked, in RFC 3339 UTC.
  std::string saved_at;
  JSON_FIELDS((crop, or_null), (scene, or_null), (annotations_off, defaulted), (cursor, or_null), (background, or_null),
              (saved_at, defaulted))
};

/// A picture's brightness in cells, for the editor to snap crop edges to what it shows. `luma` is base64 of one byte a
/// cell, rows top to bottom.
struct Raster {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string luma;
  JSON_FIELDS(width, height, luma)
};

/// What the editor page sends when it saves or parks an edit.
struct EditSubmission {
  std::optional<Rect> crop;
  /// The drawing page's document, its images inline.
  std::optional<json::Value> scene;
  /// The rendered ink layer as a PNG data URL.
  std::optional<std::string> ink;
  std::vector<annot::LogicalAnnotation> annotations;
  std::vector<annot::LogicalMosaic> mosaics;
  bool annotations_off = false;
  std::optional<cursor::CursorMark> cursor;
  std::optional<std::string> background;
  std::optional<code::CodeSource> code;
  /// A code sheet typeset again by the page, as a PNG data URL.
  std::optional<std::string> sheet;
  JSON_FIELDS((crop, defaulted), (scene, defaulted), (ink, defaulted), (annotations, defaulted), (mosaics, defaulted),
              (annotations_off, defaulted), (cursor, defaulted), (background, defaulted), (code, defaulted),
              (sheet, defaulted))
};

/// None when there is no usable record: a missing file silently, one that does not read or is of another schema with
/// a warning.
std::optional<EditRecord> read_record(const CaptureStore& store, std::string_view id);
Result<> write_record(const CaptureStore& store, std::string_view id, const EditRecord& record);

std::optional<Draft> read_draft(const CaptureStore& store, std::string_view id);
Result<> save_draft(const CaptureStore& store, std::string_view id, const EditSubmission& submission);
/// Quiet whatever happens.
void discard_draft(const CaptureStore& store, std::string_view id);

/// Keeps what a new capture was made from: its clean frame and its first edit record, whose crop is the area it showed.
Result<> retain(const CaptureStore& store, std::string_view id, const annot::EditSource& source);

/// All that the editor needs to take up a capture again.
struct CaptureEdit {
  /// The retained frame; empty for a canvas.
  std::string source_path;
  /// Changes when the retained frame is replaced.
  std::uint64_t source_version = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double scale = 1;
  std::string kind;
  std::string source_id;
  std::optional<Rect> origin;
  std::optional<Rect> crop;
  /// Its images inline.
  std::optional<json::Value> scene;
  bool annotations_off = false;
  std::optional<cursor::CursorMark> cursor;
  std::optional<code::CodeSource> code;
  std::optional<ocr::TextPass> ocr;
  std::optional<ax::UiPass> ax;
  /// Null when nothing of it is left.
  std::optional<json::Value> origin_scene;
  std::uint64_t origin_shapes = 0;
  bool draft = false;
  std::vector<capture::regions::CropRegion> regions;
  std::optional<Raster> raster;
  std::optional<std::string> background;
  bool unsaved = false;
  JSON_FIELDS(source_path, source_version, width, height, scale, kind, source_id, (origin, or_null), (crop, or_null),
              (scene, or_null), annotations_off, (cursor, or_null), (code, or_null), (ocr, or_null), (ax, or_null),
              (origin_scene, or_null), origin_shapes, draft, regions, (raster, or_null), (background, or_null), unsaved)
};

/// The reply for a saved capture: its lookup's error, or nothing when it can't be edited (a video, no usable record, a
/// retained frame that is gone). `settings` gives the saved areas of its source.
Result<std::optional<CaptureEdit>> open(const hub::Settings& settings, const CaptureStore& store, std::string_view id);
/// The reply for a canvas that was never saved.
CaptureEdit open_canvas(const hub::Settings& settings, const CaptureStore& store, const canvas::Canvas& canvas);

/// What a canvas's first save makes it: a capture of that time and title.
struct FirstSave {
  WallTime created;
  std::string title;
};

/// Renders the capture again from what it was made from, and publishes it: only success means that the picture, its
/// sidecar and its record were all written.
Result<> commit(const CaptureStore& store, std::string_view id, EditRecord record, const EditSubmission& submission,
                const std::optional<FirstSave>& first_save = std::nullopt);
/// `commit` for a capture that has a record.
Result<> save(const CaptureStore& store, std::string_view id, const EditSubmission& submission);

/// The file's modification time in milliseconds since 1970, as a version stamp; 0 when it can't be read.
std::uint64_t written_at(const fs::path& path);
/// The picture's brightness, about 320 cells across; none when it can't be read as a PNG.
std::optional<Raster> luma_raster(const fs::path& path);

}  // namespace velnor::captures::capture_edit
