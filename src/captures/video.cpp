#include "captures/video.hpp"

#include <unistd.h>

#include <cmath>

#include "base/crypto.hpp"
#include "base/text.hpp"
#include "base/time_text.hpp"
#include "captures/log.hpp"
#include "captures/store.hpp"

namespace velnor::captures {
namespace {

std::int64_t rounded_within(double value, std::uint32_t limit) {
  if (!std::isfinite(value)) return 0;
  return static_cast<std::int64_t>(std::clamp(std::round(value), 0.0, static_cast<double>(limit)));
}

/// The export's encoder and muxer refuse a picture narrower or lower than this, which would leave the recording
/// without its video.
constexpr std::int64_t kLeastSide = 16;

std::int64_t least_side(std::uint32_t full) {
  return std::max<std::int64_t>(std::min<std::int64_t>(kLeastSide, full - full % 2), 2);
}

std::int64_t effective_side(double fraction, std::uint32_t full) {
  const std::int64_t side =
      std::min<std::int64_t>(full, std::max(rounded_within(fraction * full, full), least_side(full)));
  return std::max(side - side % 2, least_side(full));
}

std::string_view channel_name(annot::AudioChannelKind kind) {
  return kind == annot::AudioChannelKind::system ? "System" : "Microphone";
}

/// A rename, or where the file lies on another file system, a copy into a temporary file beside the target that is
/// then renamed: a channel is never lost on the way.
Result<> move_file(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) == 0) return {};
  if (errno != EXDEV) return fail_errno("renaming {} to {}", from, to);
  const fs::path temporary = to.parent_path() / fmt::format(".{}.tmp-{}", text::to_utf8_lossy(to.filename().native()),
                                                            crypto::random_alphanumeric(8));
  std::error_code error;
  fs::copy_file(from, temporary, error);
  if (!error && ::rename(temporary.c_str(), to.c_str()) != 0) error = std::error_code(errno, std::generic_category());
  if (error) {
    fs::remove(temporary, error);
    return std::unexpected(Error(error).context("copying {} to {}", from, to));
  }
  fs::remove(from, error);
  return {};
}

std::string millisecond_stamp(WallTime time) { return to_rfc3339(std::chrono::floor<std::chrono::milliseconds>(time)); }

}  // namespace

Result<> PendingExport::publish() const {
  if (::rename(partial.c_str(), output.c_str()) != 0) return fail_errno("renaming {} to {}", partial, output);
  return {};
}

std::optional<CropPixels> crop_pixels(const std::optional<Rect>& crop, std::uint32_t width, std::uint32_t height) {
  if (!crop || width < 2 || height < 2) return std::nullopt;
  const std::int64_t x0 = std::min(rounded_within(crop->x * width, width), width - least_side(width));
  const std::int64_t y0 = std::min(rounded_within(crop->y * height, height), height - least_side(height));
  const std::int64_t side_x = effective_side(crop->width, width);
  const std::int64_t side_y = effective_side(crop->height, height);
  if (x0 == 0 && y0 == 0 && side_x == width && side_y == height) return std::nullopt;
  CropPixels pixels{x0 - x0 % 2, y0 - y0 % 2, 0, 0};
  pixels.width = std::min<std::int64_t>(side_x, width - pixels.x);
  pixels.height = std::min<std::int64_t>(side_y, height - pixels.y);
  pixels.width -= pixels.width % 2;
  pixels.height -= pixels.height % 2;
  return pixels;
}

std::vector<std::string> cursor_track_shapes(const std::map<std::string, json::Value>& inline_tracks) {
  std::vector<std::string> shapes;
  const auto track = inline_tracks.find("cursor");
  if (track == inline_tracks.end()) return shapes;
  const json::Value& rows_value = track->second["rows"];
  const auto* rows = rows_value.get_if<json::Array>();
  if (rows == nullptr) return shapes;
  for (const json::Value& row : *rows) {
    if (const auto* shape = row["cursor"].get_if<std::string>()) shapes.push_back(*shape);
  }
  return shapes;
}

Result<SavedVideo> CaptureStore::save_video_capture(const fs::path& recording,
                                                    const std::optional<std::string>& poster_png,
                                                    const VideoCaptureMeta& meta,
                                                    const std::function<void(const std::string& id)>& named) const {
  const auto [id, folder] = TRY(create_capture_dir(meta.start_time, meta.app, meta.window_title, {}, CaptureKind::plain,
                                                   meta.captured_by, false));
  if (named) named(id);
  return save_video_into(id, folder, recording, poster_png, meta);
}

Result<SavedVideo> CaptureStore::resume_video_capture(std::string_view id, const fs::path& recording,
                                                      const std::optional<std::string>& poster_png,
                                                      const VideoCaptureMeta& meta) const {
  const fs::path folder = TRY(capture_dir(id));
  if (sidecar_path(id)) return fail("the capture {} is already described", id);
  return save_video_into(std::string(id), folder, recording, poster_png, meta);
}

Result<SavedVideo> CaptureStore::save_video_into(const std::string& id, const fs::path& folder,
                                                 const fs::path& recording,
                                                 const std::optional<std::string>& poster_png,
                                                 const VideoCaptureMeta& meta) const {
  std::vector<annot::AudioChannelMeta> kept;
  std::vector<ExportChannel> channels;
  for (const FinishedChannel& channel : meta.audio_channels) {
    const fs::path target = TRY(channel_source_path(id, channel.kind));
    // A save that goes on after a crash finds some of its sounds moved already.
    if (auto moved = channel.file == target ? Result<>{} : move_file(channel.file, target); !moved) {
      kLog.warn("video capture {}: audio channel {} not retained (dropped): {}", id, channel_name(channel.kind),
                moved.error());
      continue;
    }
    kept.push_back({channel.kind, channel.start_secs});
    channels.push_back({target, channel.start_secs});
  }

  const bool cropped = crop_applies(meta.crop, meta.width, meta.height);
  const fs::path output = folder / fmt::format("{}.mp4", id);
  std::optional<PendingExport> pending;
  if (cropped || !channels.empty()) {
    const fs::path source = sources_file(id, ".mp4");
    TRY(move_file(recording, source), "moving recording source into {}", source);
    pending = PendingExport{id,
                            source,
                            output,
                            folder / fmt::format(".{}.partial.mp4", id),
                            cropped ? meta.crop : std::nullopt,
                            meta.width,
                            meta.height,
                            std::move(channels)};
  } else {
    TRY(move_file(recording, output), "moving recording into {}", output);
  }

  if (auto written = write_video_companions(folder, id, poster_png, meta, kept); !written) {
    kLog.warn("video capture {}: companions not fully written: {}", id, written.error());
  }
  const Manifest manifest = manifest_or_default(folder);
  if (pending) {
    return SavedVideo{labelled(pending_video_capture(folder, id, CaptureStatus::processing, manifest), manifest),
                      std::move(pending)};
  }
  return SavedVideo{labelled(video_capture_from_path(folder, output, manifest), manifest), std::nullopt};
}

Result<> CaptureStore::write_video_companions(const fs::path& folder, const std::string& id,
                                              const std::optional<std::string>& poster_png,
                                              const VideoCaptureMeta& meta,
                                              const std::vector<annot::AudioChannelMeta>& channels) const {
  if (poster_png) {
    TRY(fsutil::ensure_dir(folder / "base"), "writing poster");
    TRY(fsutil::write_atomic(folder / "base" / fmt::format("{}.png", id), *poster_png), "writing poster");
  }
  std::map<std::string, json::Raw> tracks;
  for (const auto& [name, track] : meta.inline_tracks) tracks[name] = json::to_raw(track);
  for (const FileTrack& track : meta.file_tracks) {
    const std::string relative = fmt::format("tracks/{}.{}", id, track.file_suffix);
    TRY(fsutil::ensure_dir(folder / "tracks"), "creating the tracks dir");
    if (auto written = fsutil::write_atomic(folder / relative, track.bytes); !written) {
      kLog.warn("video capture {}: track {} not written: {}", id, track.name, written.error());
      continue;
    }
    tracks[track.name] = json::to_raw(json::Object{{"file", relative}, {"schema", track.schema}});
  }

  annot::Sidecar sidecar{
      .frame = {.size_px = {meta.width, meta.height}, .scale = meta.scale},
      .base_frame = fmt::format("base/{}.png", id),
      .context = {.captured_at = millisecond_stamp(meta.start_time),
                  .app = meta.app,
                  .window_title = meta.window_title},
      .media = annot::VideoMedia{.file = fmt::format("{}.mp4", id),
                                 .duration_secs = meta.duration_secs,
                                 .width = meta.width,
                                 .height = meta.height,
                                 .source_id = meta.source_id,
                                 .started_at = meta.started_at,
                                 .crop = meta.crop,
                                 .time_map = meta.time_map,
                                 .audio_channels = channels},
  };
  if (!tracks.empty()) sidecar.tracks = std::move(tracks);
  sidecar.cursor_map = cursor_map(cursor_track_shapes(meta.inline_tracks));
  TRY(fsutil::write_atomic(folder / fmt::format("{}.annot.json", id), json::write(sidecar, json::Style::pretty)),
      "writing video sidecar");
  return {};
}

Result<> CaptureStore::describe_video_capture(std::string_view id, const VideoCaptureMeta& meta,
                                              const std::optional<std::string>& poster_png) const {
  const fs::path folder = TRY(capture_dir(id));
  if (sidecar_path(id)) return {};
  const std::string name(id);
  std::vector<annot::AudioChannelMeta> kept;
  for (const FinishedChannel& channel : meta.audio_channels) {
    std::error_code error;
    if (fs::exists(TRY(channel_source_path(id, channel.kind)), error))
      kept.push_back({channel.kind, channel.start_secs});
  }
  return write_video_companions(folder, name, poster_png, meta, kept);
}

std::vector<PendingExport> CaptureStore::pending_exports() const {
  std::vector<PendingExport> found;
  std::error_code error;
  for (fs::directory_iterator entries(root_ / kSources, error), end; !error && entries != end;
       entries.increment(error)) {
    std::error_code entry_error;
    const fs::path& source = entries->path();
    if (!entries->is_regular_file(entry_error) || source.extension() != ".mp4") continue;
    const std::string id = source.stem().native();
    if (!text::is_utf8(id) || export_failed(id)) continue;
    const auto folder = capture_dir(id);
    if (!folder) continue;
    const fs::path output = *folder / fmt::format("{}.mp4", id);
    if (fs::exists(output, entry_error)) continue;
    if (!fs::exists(*folder / fmt::format("{}.annot.json", id), entry_error) && !entry_error) {
      keep_undescribed(id, source, output);
      continue;
    }
    const auto media = read_video_media(*folder, id);
    if (!media) continue;
    if (auto pending = pending_export_from(id, source, output, *media)) found.push_back(*std::move(pending));
  }
  return found;
}

void CaptureStore::keep_undescribed(const std::string& id, const fs::path& source, const fs::path& output) const {
  // Cut short between its move and its description: the crop and the sound it was to be given are not known, so it
  // becomes what was recorded, rather than a folder that nothing lists.
  if (auto moved = move_file(source, output); !moved) {
    kLog.warn("video capture {}: found without its description, and not kept: {}", id, moved.error());
    return;
  }
  kLog.warn("video capture {}: found without its description; kept whole, as it was recorded", id);
}

std::optional<PendingExport> CaptureStore::pending_export_from(const std::string& id, const fs::path& source,
                                                               const fs::path& output, const json::Value& media) const {
  const auto width = media["width"].get_if<std::int64_t>();
  const auto height = media["height"].get_if<std::int64_t>();
  if (width == nullptr || height == nullptr || *width < 0 || *height < 0 || *width > UINT32_MAX ||
      *height > UINT32_MAX) {
    return std::nullopt;
  }
  PendingExport pending{id, source, output, output.parent_path() / fmt::format(".{}.partial.mp4", id)};
  pending.width = static_cast<std::uint32_t>(*width);
  pending.height = static_cast<std::uint32_t>(*height);
  if (auto crop = json::from_value<Rect>(media["crop"]); crop && !media["crop"].is_null()) pending.crop = *crop;
  if (const auto* listed = media["audio_channels"].get_if<json::Array>()) {
    for (const json::Value& channel : *listed) {
      const auto* kind_text = channel["kind"].get_if<std::string>();
      if (kind_text == nullptr) continue;
      const auto kind = parse_enum<annot::AudioChannelKind>(*kind_text);
      if (!kind) continue;
      const fs::path file = *channel_source_path(id, *kind);
      std::error_code error;
      if (!fs::exists(file, error)) {
        kLog.warn("video capture {}: retained channel {} is missing", id, *kind_text);
        continue;
      }
      pending.audio_channels.push_back({file, channel["start_secs"].as_number().value_or(0)});
    }
  }
  return pending;
}

void CaptureStore::mark_export_failed(std::string_view id) const {
  if (!check_id(id)) return;
  if (auto written = fsutil::write_atomic(sources_file(id, ".failed"), ""); !written) {
    kLog.warn("video capture {}: could not write export-failed marker: {}", id, written.error());
  }
}

}  // namespace velnor::captures
