#pragma once

#include <optional>
#include <string>

#include "captures/manifest.hpp"

/// `Capture`: one capture as the pages and the agents receive it, built from its folder's manifest and files.
namespace velnor::captures {

enum class CaptureStatus { ready, processing, failed };
ENUM_NAMES(CaptureStatus, "ready", "processing", "failed")

/// "Ready", "Processing" or "Failed", for messages.
std::string_view status_label(CaptureStatus status);

enum class MediaType { image, video };
ENUM_NAMES(MediaType, "image", "video")

struct Capture {
  std::string id;
  std::string file_name;
  /// The artifact, or where a video that is still being exported will be.
  std::string path;
  std::string dir;
  /// The operator's own; empty when none.
  std::string title;
  std::optional<std::string> suggested_title;
  std::optional<Insight> guessed;
  std::string created_at;
  std::optional<std::string> archived_at;
  std::optional<std::string> backed_up_at;
  MediaType media_type = MediaType::image;
  std::optional<std::string> poster;
  std::optional<double> duration_secs;
  std::optional<std::uint64_t> width;
  std::optional<std::uint64_t> height;
  CaptureStatus status = CaptureStatus::ready;
  std::optional<CapturedBy> captured_by;
  /// Changes whenever the artifact is rewritten, so that a viewer knows to reload.
  std::int64_t revision = 0;
  JSON_FIELDS(id, file_name, path, dir, title, suggested_title, guessed, created_at, archived_at, backed_up_at,
              media_type, poster, duration_secs, width, height, status, captured_by, revision)
};

/// `<folder>/base/<id>.png` when that file exists.
std::optional<std::string> video_poster(const fs::path& folder, std::string_view id);

/// Records before labelling. `created_at` is the manifest's, else the folder's own creation time.
Capture capture_from_path(const fs::path& folder, const fs::path& image, const Manifest& manifest);
Capture video_capture_from_path(const fs::path& folder, const fs::path& video, const Manifest& manifest);
Capture pending_video_capture(const fs::path& folder, std::string_view id, CaptureStatus status,
                              const Manifest& manifest);

/// The `media` block of a sidecar, null when it has none; none when the sidecar can't be read or parsed. The rest of
/// the sidecar, which can be large, is not kept.
std::optional<json::Value> read_video_media(const fs::path& sidecar);
inline std::optional<json::Value> read_video_media(const fs::path& folder, std::string_view id) {
  return read_video_media(folder / fmt::format("{}.annot.json", id));
}
/// The stem of a sidecar whose media type is "video".
std::optional<std::string> video_sidecar_stem(const fs::path& sidecar);

/// A free file name in `target` for a copy of the capture's artifact, from its title.
std::string export_file_name(const fs::path& target, const Capture& record);

}  // namespace velnor::captures
