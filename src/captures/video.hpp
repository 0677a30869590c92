#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/fsutil.hpp"
#include "base/rect.hpp"
#include "captures/manifest.hpp"
#include "captures/record.hpp"
#include "captures/sidecar.hpp"

/// What the recorder hands the library when a recording stops, and what the library hands back for the export that may
/// still have to run.
namespace velnor::captures {

struct FinishedChannel {
  annot::AudioChannelKind kind{};
  fs::path file;
  double start_secs = 0;
};

struct FileTrack {
  std::string name;
  std::string schema;
  /// The file is `tracks/<id>.<suffix>`.
  std::string file_suffix;
  std::string bytes;
};

struct VideoCaptureMeta {
  WallTime start_time;
  std::optional<std::string> app;
  std::optional<std::string> window_title;
  std::optional<CapturedBy> captured_by;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double scale = 1.0;
  double duration_secs = 0;
  std::string source_id;
  std::string started_at;
  /// Fractions of the full frame, origin top left.
  std::optional<Rect> crop;
  annot::TimeMap time_map;
  std::vector<FinishedChannel> audio_channels;
  std::vector<FileTrack> file_tracks;
  /// Each track as the recorder wrote it, by name. The one named "cursor" has rows that may name pointer shapes.
  std::map<std::string, json::Value> inline_tracks;
};

/// One retained channel to mix into the exported video.
struct ExportChannel {
  fs::path file;
  double start_secs = 0;
};

/// A video capture whose `<id>.mp4` is still to be made from `.sources/<id>.mp4`. The export writes `partial` and then
/// `publish`es it, so that `output` never exists half-written: a capture turns "ready" only once its video is whole.
struct PendingExport {
  std::string capture_id;
  fs::path source;
  fs::path output;
  fs::path partial;
  std::optional<Rect> crop;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<ExportChannel> audio_channels;

  /// Renames the finished `partial` onto `output`.
  Result<> publish() const;
};

struct SavedVideo {
  Capture record;
  std::optional<PendingExport> export_to_run;
};

/// A crop in whole pixels of the frame: an even size, from its top left corner.
struct CropPixels {
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

/// The crop of a W × H recording, rounded to whole, even pixels; empty when it no longer changes the picture.
std::optional<CropPixels> crop_pixels(const std::optional<Rect>& crop, std::uint32_t width, std::uint32_t height);
inline bool crop_applies(const std::optional<Rect>& crop, std::uint32_t width, std::uint32_t height) {
  return crop_pixels(crop, width, height).has_value();
}

/// The shape ids that a recording's cursor track names, in row order.
std::vector<std::string> cursor_track_shapes(const std::map<std::string, json::Value>& inline_tracks);

}  // namespace velnor::captures
