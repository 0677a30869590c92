#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

#include "ax/ui_pass.hpp"
#include "base/clock.hpp"
#include "base/json.hpp"
#include "base/rect.hpp"
#include "captures/code_source.hpp"
#include "captures/text_pass.hpp"
#include "cursor/mark.hpp"

/// The annotation sidecar "<id>.annot.json" beside every capture: the picture's geometry, when and over what it was
/// taken, the operator's marks and the pointer, and for a recording its media facts and tracks. Coordinates are pixels
/// of the capture's picture, origin top left. Blocks that other parts of the host fill (the accessibility
/// pass, a code sheet's source, a recording's tracks) travel through here as written JSON.
namespace velnor::captures::annot {

inline constexpr std::string_view kSchema = "velnor/annot@1";

/// [x, y, width, height] and [x, y].
using Box = std::array<std::int64_t, 4>;
using Point = std::array<std::int64_t, 2>;

struct Frame {
  std::array<std::uint32_t, 2> size_px{};
  double scale = 1.0;
  std::string origin = "top-left";
  JSON_FIELDS_SNAKE(size_px, scale, origin)
};

struct Context {
  std::string captured_at;
  std::optional<std::string> app;
  std::optional<std::string> window_title;
  std::optional<std::string> url;
  std::array<std::uint32_t, 2> crop_origin_px{};
  JSON_FIELDS_SNAKE(captured_at, app, window_title, url, crop_origin_px)
};

struct Freehand {
  static constexpr std::string_view tag = "freehand";
  std::string id;
  std::uint32_t order = 0;
  Box bbox{};
  std::optional<Box> enclosed_bbox;
  std::string color;
  std::optional<std::string> ocr_guess;
  std::optional<double> angle;
  JSON_FIELDS_SNAKE(id, order, bbox, (enclosed_bbox, or_null), color, (ocr_guess, or_null), angle)
};

struct Arrow {
  static constexpr std::string_view tag = "arrow";
  std::string id;
  std::uint32_t order = 0;
  Point from{};
  Point to{};
  std::string color;
  std::optional<Point> via;
  std::optional<std::string> tail;
  std::optional<std::string> head;
  std::optional<std::string> mid;
  JSON_FIELDS_SNAKE(id, order, from, to, color, via, tail, head, mid)
};

struct Text {
  static constexpr std::string_view tag = "text";
  std::string id;
  std::uint32_t order = 0;
  Box bbox{};
  std::string content;
  std::optional<double> angle;
  JSON_FIELDS_SNAKE(id, order, bbox, content, angle)
};

struct Shape {
  static constexpr std::string_view tag = "shape";
  std::string id;
  std::uint32_t order = 0;
  std::string shape;
  Box bbox{};
  std::string color;
  std::optional<double> angle;
  JSON_FIELDS_SNAKE(id, order, shape, bbox, color, angle)
};

struct Mosaic {
  static constexpr std::string_view tag = "mosaic";
  std::string id;
  std::uint32_t order = 0;
  Box bbox{};
  std::int64_t cell = 0;
  std::optional<std::string> effect;
  std::optional<double> scrim;
  std::optional<std::string> color;
  std::optional<double> angle;
  JSON_FIELDS_SNAKE(id, order, bbox, cell, effect, scrim, color, angle)
};

/// A pasted image. In a bundle that is being saved, `path` may still be the page's data URL; the store writes the
/// picture under "assets/" and names that file here.
struct Image {
  static constexpr std::string_view tag = "image";
  std::string id;
  std::uint32_t order = 0;
  Box bbox{};
  std::string path;
  std::optional<double> angle;
  JSON_FIELDS_SNAKE(id, order, bbox, path, angle)
};

struct Cursor {
  static constexpr std::string_view tag = "cursor";
  std::string id;
  Point at{};
  /// A shape id of the cursor registry.
  std::optional<std::string> cursor;
  std::optional<std::string> name;
  JSON_FIELDS_SNAKE(id, at, cursor, name)
};

using Annotation = std::variant<Freehand, Arrow, Text, Shape, Mosaic, Image, Cursor>;

enum class AudioChannelKind { system, microphone };
ENUM_NAMES(AudioChannelKind, "system", "microphone")

struct AudioChannelMeta {
  AudioChannelKind kind{};
  double start_secs = 0;
  JSON_FIELDS_SNAKE(kind, start_secs)
};

/// The play and pause spans of a recording's capture time, as the recorder writes them.
struct TimeMap {
  json::Raw segments{"[]"};
  JSON_FIELDS_SNAKE(segments)
};

struct VideoMedia {
  static constexpr std::string_view tag = "video";
  std::string file;
  double duration_secs = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string source_id;
  std::string started_at;
  std::string codec = "h264";
  /// Fractions of the full frame; the video is already cropped to it.
  std::optional<Rect> crop;
  TimeMap time_map;
  std::vector<AudioChannelMeta> audio_channels;
  JSON_FIELDS_SNAKE(file, duration_secs, width, height, source_id, started_at, codec, crop, time_map,
                    (audio_channels, if_not_empty))
};

struct Sidecar {
  std::string schema{kSchema};
  Frame frame;
  std::string base_frame;
  Context context;
  std::optional<VideoMedia> media;
  std::optional<ocr::TextPass> text;
  std::optional<json::Raw> ui;
  std::optional<json::Raw> code;
  std::optional<std::map<std::string, json::Raw>> tracks;
  std::optional<json::Object> cursor_map;
  std::vector<Annotation> annotations;
  JSON_FIELDS_SNAKE(schema, frame, base_frame, context, media, text, ui, code, tracks, cursor_map, annotations)
};

/// A finished capture on its way into the library.
/// What a screenshot or code sheet was made from, kept so that it can be edited again: the clean frame before crop,
/// ink, mosaics and pointer, and what was laid over it. Areas are fractions of the frame; boxes are its pixels.
struct EditSource {
  std::string frame_png;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double scale = 1;
  bool window = false;
  std::string source_id;
  /// The area the capture showed.
  std::optional<Rect> area;
  std::optional<json::Value> scene;
  std::optional<cursor::CursorMark> cursor;
  /// The boxes of the mosaics baked into the published picture.
  std::vector<Box> mosaics;
  std::optional<code::CodeSource> code;
};

/// The accessibility pass of a grab, still being taken in the background when the capture is saved.
class AxJob {
 public:
  virtual ~AxJob() = default;
  /// Blocks until the pass has ended, or gave up, or `stop` is requested: none when it gave nothing. Any thread; every
  /// caller gets the same answer.
  virtual std::optional<ax::UiPass> wait(std::stop_token stop) = 0;
};

struct CaptureFiles {
  WallTime captured_at;
  std::optional<std::string> app;
  std::optional<std::string> window_title;
  std::optional<std::string> url;
  /// The picture with ink and pointer.
  std::string flattened_png;
  /// The picture without them.
  std::string base_png;
  Sidecar sidecar;
  /// A typeset code sheet.
  bool code_source = false;
  /// Without it, the capture is not kept for editing.
  std::optional<EditSource> edit_source;
  /// Added to the edit record once it ends.
  std::shared_ptr<AxJob> ax;
};

}  // namespace velnor::captures::annot
