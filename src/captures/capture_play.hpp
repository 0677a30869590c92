#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "captures/store.hpp"

/// What the player page needs of a recording beyond its video: the frames' size and scale, its length and source, the
/// crop it was recorded with, how its own time maps onto the video's, and the timed tracks written beside it.
namespace velnor::captures::capture_play {

struct CapturePlayback {
  std::string video_path;
  std::optional<std::string> poster_path;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  /// Pixels per point, always above 0.
  double scale = 1;
  double duration_secs = 0;
  /// Empty when unknown.
  std::string source_id;
  std::string started_at;
  std::optional<Rect> crop;
  annot::TimeMap time_map;
  /// The sidecar's track descriptors as they stand, by name.
  json::Object tracks;
  /// By name, what each track's file holds, for those that could be read.
  json::Object track_data;
  JSON_FIELDS(video_path, (poster_path, or_null), width, height, scale, duration_secs, source_id, started_at,
              (crop, or_null), time_map, tracks, track_data)
};

/// None for anything but a video whose file is there. Whatever the sidecar lacks or gets wrong falls back to a default
/// (with a warning where a file is damaged); only reading the record itself fails. Reads files only: run it off the
/// main thread.
Result<std::optional<CapturePlayback>> open(const CaptureStore& store, std::string_view id);

/// Whether a track's file, as the sidecar names it, stays inside the capture's folder.
bool is_inside_path(std::string_view file);

}  // namespace velnor::captures::capture_play
