// What a recording keeps beside its file while it runs, so that a crash loses at most its last second: its status and
// time line, the journal of its tracks and its keys; and what a later start makes of them.

#include "recording/log.hpp"
#include "recording/session.hpp"

namespace velnor::recording {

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

}  // namespace velnor::recording
