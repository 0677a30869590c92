// What a recording keeps beside its file while it runs, so that a crash loses at most its last second: its status and
// time line, the journal of its tracks and its keys; and what a later start makes of them.

#include "base/time_text.hpp"
#include "recording/log.hpp"
#include "recording/session.hpp"
#include "recording/video_export.hpp"

namespace velnor::recording {
namespace {

/// The poster of a capture whose save a crash cut short before it was written: the first picture of its recording,
/// in its folder or waiting in ".sources" for its export.
std::optional<std::string> poster_of_saved(const captures::CaptureStore& store, const std::string& id) {
  const auto folder = store.capture_dir(id);
  if (!folder) return std::nullopt;
  for (const fs::path& video :
       {*folder / (id + ".mp4"), store.root() / captures::CaptureStore::kSources / (id + ".mp4")}) {
    std::error_code error;
    if (!fs::exists(video, error)) continue;
    auto png = first_picture_png(video);
    if (!png) kLog.warn("the capture {} has no poster: {}", id, png.error());
    return png ? std::optional(*std::move(png)) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

fs::path RecordingSession::sound_file_for(const fs::path& file, captures::annot::AudioChannelKind kind) {
  return fs::path(file).concat(kind == captures::annot::AudioChannelKind::system ? ".sys.wav" : ".mic.wav");
}

void RecordingSession::write_marker() const {
  RecordingMarker marker{.status = status(), .app = context_.first, .window_title = context_.second};
  {
    const std::lock_guard lock(mutex_);
    TimeMap so_far = time_map_;
    so_far.close(now_secs());
    marker.time_map = so_far.segments();
  }
  // The sounds are set at the start and let go only after this thread has ended.
  for (const auto& sound : sounds_) {
    if (auto placed = sound->placed()) marker.audio_channels.push_back(*placed);
  }
  if (auto written = fsutil::write_atomic(marker_for(file_), json::write(marker)); !written) {
    kLog.debug("recording marker not written: {}", written.error());
  }
}

void RecordingSession::write_journal() {
  std::string lines;
  {
    const std::lock_guard lock(mutex_);
    lines = tracks_.journal_lines();
    if (mouse_log_) {
      const auto& records = mouse_log_->records();
      for (; events_journaled_ < records.size(); ++events_journaled_) {
        if (auto row = json::read<json::Value>(json::write(records[events_journaled_]))) {
          lines += journal_line(kMouseEventsTrack, kMouseEventsSchema, *std::move(row));
        }
      }
    }
    if (mouse_track_.size() > mouse_journaled_) {
      lines += json::write(JournalLine{.mouse = mouse_track_.samples_from(mouse_journaled_)});
      lines += '\n';
      mouse_journaled_ = mouse_track_.size();
    }
  }
  std::optional<std::string> keys;
  {
    const std::lock_guard lock(keys_mutex_);
    if (keys_.revision() != keys_journaled_) {
      keys_journaled_ = keys_.revision();
      keys = keys_.encode();
    }
  }
  if (auto appended = journal_.append(lines); !appended)
    kLog.debug("recording tracks not written: {}", appended.error());
  if (keys) {
    if (auto written = fsutil::write_atomic(keys_for(file_), *keys); !written) {
      kLog.debug("recording keys not written: {}", written.error());
    }
  }
}

std::vector<captures::FileTrack> RecordingSession::file_tracks(std::optional<std::string> positions,
                                                               std::optional<std::string> keys) {
  std::vector<captures::FileTrack> tracks;
  if (positions) {
    tracks.push_back(
        {std::string(RecordingSession::kMouseTrack), "velnor/track.mouse@1", "mouse.json", *std::move(positions)});
  }
  if (keys) tracks.push_back({"keys", std::string(KeyLog::kSchema), "keys.json", *std::move(keys)});
  return tracks;
}

RecordingSession::KeptTracks RecordingSession::tracks_left_by(const fs::path& file, capture::PixelSize size) {
  KeptTracks kept;
  cursor::MouseTrack positions;
  if (const auto text = fsutil::read_file(journal_for(file))) {
    JournalTracks journal = read_journal(*text);
    kept.inline_tracks = std::move(journal.inline_tracks);
    positions.restore(journal.mouse);
  }
  // The keys' file is replaced whole, so it reads or it isn't there.
  std::optional<std::string> keys;
  if (auto text = fsutil::read_file(keys_for(file)); text && json::read<json::Value>(*text)) keys = *std::move(text);
  kept.file_tracks = file_tracks(positions.encode(size.width, size.height), std::move(keys));
  return kept;
}

void RecordingSession::remove_working_files(const fs::path& file) {
  for (const fs::path& working : {marker_for(file), journal_for(file), keys_for(file)}) {
    std::error_code error;
    fs::remove(working, error);
  }
}

captures::VideoCaptureMeta RecordingSession::described_by(const RecordingMarker& marker) {
  const RecordingStatus& status = marker.status;
  return {
      .start_time = parse_rfc3339(status.started_at).value_or(WallTime{}),
      .app = marker.app,
      .window_title = marker.window_title,
      .width = status.width,
      .height = status.height,
      .duration_secs = status.duration_secs,
      .source_id = status.source_id,
      .started_at = status.started_at,
      .crop = status.crop,
      .time_map = {json::to_raw(marker.time_map)},
  };
}

Result<captures::SavedVideo> RecordingSession::save_into(const captures::CaptureStore& store, const fs::path& file,
                                                         const std::optional<std::string>& poster_png,
                                                         const captures::VideoCaptureMeta& meta,
                                                         const std::optional<std::string>& into) {
  const auto note = [&](const std::string& id) {
    RecordingMarker marker{.status = {.crop = meta.crop,
                                      .source_id = meta.source_id,
                                      .started_at = meta.started_at,
                                      .duration_secs = meta.duration_secs,
                                      .width = meta.width,
                                      .height = meta.height},
                           .app = meta.app,
                           .window_title = meta.window_title,
                           .capture_id = id};
    if (auto segments = json::read<std::vector<Segment>>(meta.time_map.segments.text)) {
      marker.time_map = *std::move(segments);
    }
    for (const captures::FinishedChannel& sound : meta.audio_channels) {
      marker.audio_channels.push_back({sound.kind, sound.start_secs});
    }
    if (auto written = fsutil::write_atomic(marker_for(file), json::write(marker)); !written) {
      kLog.warn("recording {}: the capture {} that it goes into is not noted beside it: {}", file.filename(), id,
                written.error());
    }
  };
  if (into) note(*into);
  auto saved = TRY(into ? store.resume_video_capture(*into, file, poster_png, meta)
                        : store.save_video_capture(file, poster_png, meta, note));
  if (store.sidecar_path(saved.record.id)) {
    remove_working_files(file);
  } else {
    kLog.warn("recording {}: what was kept beside it stays until the capture {} is described", file.filename(),
              saved.record.id);
  }
  return saved;
}

void RecordingSession::finish_saving(const captures::CaptureStore& store, const fs::path& file) {
  const auto text = fsutil::read_file(marker_for(file));
  const auto marker = text ? json::read<RecordingMarker>(*text) : std::unexpected(text.error());
  if (marker && marker->capture_id && store.capture_dir(*marker->capture_id) &&
      !store.sidecar_path(*marker->capture_id)) {
    const std::string& id = *marker->capture_id;
    captures::VideoCaptureMeta meta = described_by(*marker);
    for (const captures::annot::AudioChannelMeta& sound : marker->audio_channels) {
      meta.audio_channels.push_back({sound.kind, {}, sound.start_secs});
    }
    KeptTracks tracks = tracks_left_by(file, {meta.width, meta.height});
    meta.file_tracks = std::move(tracks.file_tracks);
    meta.inline_tracks = std::move(tracks.inline_tracks);
    if (auto described = store.describe_video_capture(id, meta, poster_of_saved(store, id)); !described) {
      kLog.warn("the recording saved as {} stays undescribed until the next start: {}", id, described.error());
      return;
    }
    kLog.info("described the recording saved as {}, which a crash had left without its description", id);
  }
  remove_working_files(file);
  kLog.info("removed what was kept beside {}, left after it was saved", file.filename());
}

}  // namespace velnor::recording
