#include "ax/ui_pass_trim.hpp"
#include "base/numbers.hpp"
#include "base/time_text.hpp"
#include "captures/canvas.hpp"
#include "captures/capture_edit.hpp"
#include "captures/capture_edit_files.hpp"
#include "captures/log.hpp"
#include "captures/ocr.hpp"
#include "cursor/registry.hpp"
#include "image/capture_shot.hpp"
#include "image/png.hpp"

namespace velnor::captures::capture_edit {
namespace {

/// Logical units of a window capture are points shown a little larger.
constexpr double kWindowUnit = 1.28;

std::optional<std::string> png_of_data_url(const std::optional<std::string>& url) {
  return url ? image::png_of_data_url(*url) : std::nullopt;
}

std::optional<image::RgbaImage> png_image_of(const std::optional<std::string>& url) {
  const auto png = png_of_data_url(url);
  if (!png) return std::nullopt;
  auto picture = image::decode_rgba_png(*png);
  if (!picture || !picture->valid()) return std::nullopt;
  return picture;
}

/// A code sheet typeset again by the page, kept in memory until the capture that shows it is published.
struct NewSheet {
  std::string png;
  image::RgbaImage picture;
};

Result<std::optional<NewSheet>> take_sheet(std::string_view id, EditRecord& record, const EditSubmission& submission) {
  if (!record.code || !submission.code) return std::nullopt;
  auto png = png_of_data_url(submission.sheet);
  if (!png) {
    kLog.warn("capture {}: a code edit arrived with no sheet; kept as it was", id);
    return std::nullopt;
  }
  auto picture = image::decode_rgba_png(*png);
  if (!picture || !picture->valid()) return fail("the re-rendered code sheet is not a readable PNG");
  if (picture->width != record.frame.width || picture->height != record.frame.height) {
    kLog.info("capture {}: re-typeset at {}x{} (was {}x{})", id, picture->width, picture->height, record.frame.width,
              record.frame.height);
  }
  record.frame.width = picture->width;
  record.frame.height = picture->height;
  record.code = submission.code;
  return NewSheet{*std::move(png), *std::move(picture)};
}

image::RgbaImage solid_sheet(std::uint32_t width, std::uint32_t height, canvas::Rgb color) {
  image::RgbaImage sheet{width, height, image::Bytes(std::size_t{width} * height * image::kBytesPerPixel)};
  for (std::size_t i = 0; i < sheet.bytes.size(); i += image::kBytesPerPixel) {
    sheet.bytes[i] = color[0];
    sheet.bytes[i + 1] = color[1];
    sheet.bytes[i + 2] = color[2];
    sheet.bytes[i + 3] = 255;
  }
  return sheet;
}

Result<image::RgbaImage> read_frame(const fs::path& path) {
  const auto png = TRY(fsutil::read_file(path), "reading {:?}", path.string());
  auto picture = image::decode_rgba_png(png);
  if (!picture || !picture->valid()) return fail("the retained frame at {:?} could not be decoded", path.string());
  return *std::move(picture);
}

Result<image::RgbaImage> base_image(const CaptureStore& store, std::string_view id, const EditRecord& record,
                                    const EditSubmission& submission) {
  if (record.is_canvas()) {
    const std::string& color = submission.background ? *submission.background : *record.background;
    const auto rgb = canvas::parse_hex(color).value_or(canvas::Rgb{255, 255, 255});
    if (std::uint64_t{record.frame.width} * record.frame.height > image::kMaxDecodedPixels) {
      return fail("a canvas of {}x{} is too large", record.frame.width, record.frame.height);
    }
    return solid_sheet(std::max(record.frame.width, 1u), std::max(record.frame.height, 1u), rgb);
  }
  return TRY(read_frame(store.root() / CaptureStore::kSources / record.frame.file), "reading the frame behind {}", id);
}

/// Where the pointer was, and how it looks now.
std::optional<cursor::CursorMark> merged_mark(const EditRecord& record, const EditSubmission& submission) {
  if (!record.cursor) return std::nullopt;
  cursor::CursorMark mark = *record.cursor;
  if (submission.cursor) mark.style = submission.cursor->style;
  return mark;
}

/// Whole-pixel boxes around the regions, within the frame.
std::vector<annot::Box> mosaic_boxes(std::span<const mosaic::MosaicRegion> regions, std::uint32_t width,
                                     std::uint32_t height) {
  std::vector<annot::Box> boxes;
  for (const auto& region : regions) {
    const bool finite = std::ranges::all_of(
        region.quad, [](const mosaic::Corner& corner) { return std::isfinite(corner[0]) && std::isfinite(corner[1]); });
    if (!finite) continue;
    double left = region.quad[0][0], right = left, top = region.quad[0][1], bottom = top;
    for (const auto& [x, y] : region.quad) {
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
    const auto within = [](double edge, std::uint32_t size) {
      return std::clamp<std::int64_t>(round_to<std::int64_t>(edge), 0, size);
    };
    const std::int64_t x0 = within(std::floor(left), width), x1 = within(std::ceil(right), width);
    const std::int64_t y0 = within(std::floor(top), height), y1 = within(std::ceil(bottom), height);
    boxes.push_back({x0, y0, std::max<std::int64_t>(0, x1 - x0), std::max<std::int64_t>(0, y1 - y0)});
  }
  return boxes;
}

/// What the last published sidecar said, when it reads.
struct Previous {
  std::optional<std::string> captured_at;
  std::optional<std::string> app;
  std::optional<std::string> window_title;
  std::optional<std::string> url;
  std::optional<annot::Point> crop_origin;
  std::optional<annot::Cursor> pointer;
};

std::optional<std::string> text_at(const json::Value& value) {
  const auto* text = value.get_if<std::string>();
  return text ? std::optional(*text) : std::nullopt;
}

/// Two integers; a float disqualifies.
std::optional<annot::Point> point_at(const json::Value& value) {
  const auto* pair = value.get_if<json::Array>();
  if (pair == nullptr || pair->size() != 2) return std::nullopt;
  const auto* x = (*pair)[0].get_if<std::int64_t>();
  const auto* y = (*pair)[1].get_if<std::int64_t>();
  if (x == nullptr || y == nullptr) return std::nullopt;
  return annot::Point{*x, *y};
}

std::optional<Previous> previous_sidecar(const CaptureStore& store, std::string_view id) {
  const auto path = store.sidecar_path(id);
  if (!path) return std::nullopt;
  const auto text = fsutil::read_file(*path);
  if (!text) return std::nullopt;
  const auto sidecar = json::read<json::Value>(*text);
  if (!sidecar) return std::nullopt;
  const json::Value& context = (*sidecar)["context"];
  Previous previous{.captured_at = text_at(context["captured_at"]),
                    .app = text_at(context["app"]),
                    .window_title = text_at(context["window_title"]),
                    .url = text_at(context["url"]),
                    .crop_origin = point_at(context["crop_origin_px"])};
  if (const auto* annotations = (*sidecar)["annotations"].get_if<json::Array>()) {
    const auto first = std::ranges::find_if(*annotations, [](const json::Value& item) {
      return item["type"].get_if<std::string>() && text_at(item["type"]) == "cursor";
    });
    if (first != annotations->end()) {
      if (const auto at = point_at((*first)["at"])) {
        previous.pointer = annot::Cursor{.id = text_at((*first)["id"]).value_or("cursor"),
                                         .at = *at,
                                         .cursor = text_at((*first)["cursor"]),
                                         .name = text_at((*first)["name"])};
      }
    }
  }
  return previous;
}

/// The pointer's annotation in the new picture, if it shows there.
std::optional<annot::Cursor> pointer_annotation(const std::optional<cursor::CursorMark>& mark, bool had_mark,
                                                const std::optional<Previous>& previous, const image::PixelRect& area,
                                                std::size_t count) {
  if (mark) {
    if (mark->style.off) return std::nullopt;
    const annot::Point at{round_to<std::int64_t>(mark->at[0] - area.x), round_to<std::int64_t>(mark->at[1] - area.y)};
    const double dx = mark->at[0] - area.x, dy = mark->at[1] - area.y;
    if (!(dx >= 0 && dx < area.width && dy >= 0 && dy < area.height)) return std::nullopt;
    return annot::Cursor{
        .id = fmt::format("a{}", count + 1), .at = at, .cursor = mark->cursor, .name = mark->shape_name};
  }
  if (had_mark || !previous || !previous->pointer || !previous->crop_origin) return std::nullopt;
  const annot::Point old_origin = *previous->crop_origin;
  // Wide enough that what an old sidecar holds can't overflow.
  const __int128 x = __int128{previous->pointer->at[0]} + old_origin[0] - area.x;
  const __int128 y = __int128{previous->pointer->at[1]} + old_origin[1] - area.y;
  if (x < 0 || x >= area.width || y < 0 || y >= area.height) return std::nullopt;
  annot::Cursor moved = *previous->pointer;
  moved.at = {static_cast<std::int64_t>(x), static_cast<std::int64_t>(y)};
  return moved;
}

/// Recognition and the accessibility join write their findings while a commit renders: take what they wrote.
void keep_findings(const CaptureStore& store, std::string_view id, EditRecord& record) {
  if (auto current = read_record(store, id)) {
    record.ocr = std::move(current->ocr);
    record.ax = std::move(current->ax);
  }
}

/// The record's lines that show in the new picture: none under a mosaic, and those of the crop moved to its corner.
std::optional<ocr::TextPass> text_shown(const std::optional<ocr::TextPass>& pass, std::span<const annot::Box> boxes,
                                        const image::PixelRect& area) {
  if (!pass) return std::nullopt;
  std::vector<ocr::Region> covered;
  for (const auto& [x, y, width, height] : boxes) covered.push_back({x, y, width, height});
  const auto outside = ocr::pass_outside(*pass, covered);
  return outside ? ocr::pass_in_crop(*outside, area) : std::nullopt;
}

/// The same for the accessibility elements.
std::optional<json::Raw> elements_shown(const std::optional<ax::UiPass>& pass, std::span<const annot::Box> boxes,
                                        const image::PixelRect& area) {
  if (!pass) return std::nullopt;
  const auto outside = ax::pass_outside(*pass, boxes);
  if (!outside) return std::nullopt;
  const auto inside = ax::pass_in_crop(*outside, {area.x, area.y, area.width, area.height});
  return inside ? std::optional(json::to_raw(*inside)) : std::nullopt;
}

std::string rfc3339_millis(WallTime time) {
  return to_rfc3339(WallTime(std::chrono::floor<std::chrono::milliseconds>(time)));
}

}  // namespace

Result<> commit(const CaptureStore& store, std::string_view id, EditRecord record, const EditSubmission& submission,
                const std::optional<FirstSave>& first_save) {
  TRY(CaptureStore::check_id(id));
  const bool had_mark = record.cursor.has_value();
  auto sheet = TRY(take_sheet(id, record, submission));
  if (sheet) {
    // The sheet replaces the retained frame before anything is published: a failed write leaves the capture as it was.
    TRY(create_sources_dir(store));
    const fs::path frame = store.root() / CaptureStore::kSources / record.frame.file;
    TRY(fsutil::write_atomic(frame, sheet->png), "writing {:?}", frame.string());
  }
  image::RgbaImage base = sheet ? std::move(sheet->picture) : TRY(base_image(store, id, record, submission));
  const std::uint32_t width = base.width, height = base.height;
  const double factor = record.frame.kind == "window" ? record.frame.scale * kWindowUnit : width / 1000.0;

  const auto regions = annot::mosaic_regions(submission.mosaics, factor);
  if (!regions.empty()) {
    mosaic::apply(base.bytes, width, height, regions);
    kLog.info("capture {}: baked {} mosaic(s) into the frame", id, regions.size());
  }
  const auto crop = submission.crop ? image::region_to_pixels(*submission.crop, width, height) : std::nullopt;
  const image::PixelRect area = crop.value_or(image::PixelRect{0, 0, width, height}).clamped(width, height);

  image::FlattenLayers layers{.ink = png_image_of(submission.ink)};
  const auto mark = merged_mark(record, submission);
  if (mark && store.cursors() != nullptr) layers.mark = cursor::mark_layer(*mark, *store.cursors(), record.frame.scale);

  const Instant started = Instant::clock::now();
  auto pictures = image::reflatten_png(base, layers, crop);
  if (!pictures) return fail("re-encoding the edited capture: {}", pictures.error());
  kLog.info("capture {}: re-flattened in {}", id, elapsed_text(Instant::clock::now() - started));
  base = {};

  const annot::PixelPlacement placement{factor, {area.x, area.y}, {area.width, area.height}};
  std::vector<annot::Annotation> annotations = annot::to_pixels(submission.annotations, placement);
  const auto previous = previous_sidecar(store, id);
  const WallTime now = std::chrono::system_clock::now();
  const std::string captured_at = previous && previous->captured_at ? *previous->captured_at
                                  : first_save                      ? rfc3339_millis(first_save->created)
                                                                    : rfc3339_millis(now);
  if (auto pointer = pointer_annotation(mark, had_mark, previous, area, annotations.size())) {
    annotations.emplace_back(*std::move(pointer));
  }
  std::vector<annot::Box> boxes = mosaic_boxes(regions, width, height);
  keep_findings(store, id, record);

  annot::CaptureFiles files{.captured_at = parse_rfc3339(captured_at).value_or(first_save ? first_save->created : now),
                            .app = previous ? previous->app : std::nullopt,
                            .window_title = previous ? previous->window_title : std::nullopt,
                            .url = previous ? previous->url : std::nullopt,
                            .flattened_png = std::move(pictures->flattened),
                            .base_png = std::move(pictures->clean),
                            .sidecar = {.frame = {.size_px = {area.width, area.height}, .scale = record.frame.scale},
                                        .base_frame = fmt::format("base/{}.png", id),
                                        .context = {.captured_at = captured_at,
                                                    .app = previous ? previous->app : std::nullopt,
                                                    .window_title = previous ? previous->window_title : std::nullopt,
                                                    .url = previous ? previous->url : std::nullopt,
                                                    .crop_origin_px = {area.x, area.y}},
                                        .text = text_shown(record.ocr, boxes, area),
                                        .ui = elements_shown(record.ax, boxes, area),
                                        .code = record.code ? std::optional(json::to_raw(*record.code)) : std::nullopt,
                                        .annotations = std::move(annotations)},
                            .code_source = record.is_code()};
  if (first_save) {
    TRY(store.create_canvas_capture(id, first_save->title, files));
  } else {
    TRY(store.rewrite_capture(id, files));
  }

  // The new picture is out: the record follows it.
  const auto recorded = [&]() -> Result<> {
    std::optional<json::Value> scene = submission.scene;
    TRY(externalize_scene(store, scene));
    TRY(create_sources_dir(store));
    record.crop = submission.crop;
    record.scene = std::move(scene);
    record.annotations_off = submission.annotations_off;
    record.cursor = mark;
    record.mosaics = std::move(boxes);
    record.background =
        record.is_canvas() ? std::optional(submission.background.value_or(*record.background)) : std::nullopt;
    const auto locked = store.lock_records();
    keep_findings(store, id, record);
    return write_record(store, id, record);
  }();
  if (!recorded && first_save) {
    // A canvas without its record is no capture that can be edited: its sheet stays open, and the next save makes
    // the folder anew.
    store.remove_unfinished_canvas(id);
  }
  TRY(recorded);
  discard_draft(store, id);
  return {};
}

Result<> save(const CaptureStore& store, std::string_view id, const EditSubmission& submission) {
  TRY(CaptureStore::check_id(id));
  auto record = read_record(store, id);
  if (!record) return fail("capture {} is not editable", id);
  return commit(store, id, *std::move(record), submission);
}

}  // namespace velnor::captures::capture_edit
