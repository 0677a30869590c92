// The recordings' exports, one at a time on "video-export", and what a start finds that an earlier run left: exports
// that it didn't finish, and recordings that a crash cut short.

#include "hub/ports.hpp"
#include "recording/log.hpp"
#include "recording/recordings.hpp"
#include "recording/video_export.hpp"
#include "recording/wav.hpp"

namespace velnor::recording {
namespace {

/// The sounds that a crash left beside a recording, their files mended so that they read to their end. The video of
/// such a file begins only at its first whole fragment, so each sound is moved to meet it, and what it holds from
/// before it is left out.
std::vector<captures::FinishedChannel> interrupted_sounds(const fs::path& file,
                                                          const std::vector<captures::annot::AudioChannelMeta>& kept) {
  std::vector<captures::FinishedChannel> sounds;
  if (kept.empty()) return sounds;
  const auto first = first_picture_secs(file);
  if (!first)
    kLog.warn("the sound of the interrupted recording {} stays where it was: {}", file.filename(), first.error());
  const double picture_starts = first.value_or(0);
  for (const captures::annot::AudioChannelMeta& sound : kept) {
    const fs::path wav = RecordingSession::sound_file_for(file, sound.kind);
    const double start = sound.start_secs - picture_starts;
    auto mended = mend_wav(wav);
    if (mended && start < 0) mended = drop_wav_head(wav, -start);
    if (!mended) {
      kLog.warn("the interrupted recording {} keeps no {} sound: {}", file.filename(), name_of(sound.kind),
                mended.error());
      continue;
    }
    sounds.push_back({sound.kind, wav, std::max(start, 0.0)});
  }
  return sounds;
}

/// A recording that a crash left on its way into the capture that its status names, its sounds moved there or not
/// yet: the save goes on into that capture, as it was to be described, whole.
Result<captures::SavedVideo> resume_saving(const captures::CaptureStore& store, const fs::path& file,
                                           const RecordingMarker& marker) {
  const std::string& id = *marker.capture_id;
  captures::VideoCaptureMeta meta = RecordingSession::described_by(marker);
  for (const captures::annot::AudioChannelMeta& sound : marker.audio_channels) {
    const auto moved = store.channel_source_path(id, sound.kind);
    std::error_code error;
    const bool there = moved && fs::exists(*moved, error);
    meta.audio_channels.push_back(
        {sound.kind, there ? *moved : RecordingSession::sound_file_for(file, sound.kind), sound.start_secs});
  }
  RecordingSession::KeptTracks tracks = RecordingSession::tracks_left_by(file, {meta.width, meta.height});
  meta.file_tracks = std::move(tracks.file_tracks);
  meta.inline_tracks = std::move(tracks.inline_tracks);
  auto poster = first_picture_png(file);
  if (!poster) kLog.warn("the recording {} goes without a poster: {}", file.filename(), poster.error());
  return RecordingSession::save_into(store, file, poster ? std::optional(*std::move(poster)) : std::nullopt, meta, id);
}

/// A status, journal or keys file whose recording is no longer beside it: the program ended while the recording was
/// saved into the library, or after it. The status says what the capture is to be described by.
void finish_if_its_recording_is_gone(const captures::CaptureStore& store, const fs::path& working) {
  const std::string name = working.filename().string();
  const std::size_t end = name.find(".mp4.");
  if (end == std::string::npos) return;
  const fs::path file = working.parent_path() / name.substr(0, end + 4);
  const fs::path marker = RecordingSession::marker_for(file);
  const bool owned = working == marker || working == RecordingSession::journal_for(file) ||
                     working == RecordingSession::keys_for(file);
  std::error_code error;
  if (!owned || fs::exists(file, error) || error) return;
  // The journal and the keys go with their status, which may still need them.
  if (working != marker && fs::exists(marker, error)) return;
  RecordingSession::finish_saving(store, file);
}

}  // namespace

void Recordings::open_when_exported(const std::string& capture_id) {
  const std::lock_guard lock(exports_mutex_);
  open_when_exported_.insert(capture_id);
}

void Recordings::queue_export(captures::PendingExport pending) {
  {
    const std::lock_guard lock(exports_mutex_);
    // The scan at start finds again what a recording stopped meanwhile has queued: one export of each is enough.
    if (!exporting_.insert(pending.capture_id).second) return;
    exports_.push_back(std::move(pending));
  }
  exports_wake_.notify_one();
}

void Recordings::run_exports(std::stop_token stop) {
  std::unique_lock lock(exports_mutex_);
  while (exports_wake_.wait(lock, stop, [&] { return !exports_.empty(); })) {
    captures::PendingExport pending = std::move(exports_.front());
    exports_.pop_front();
    lock.unlock();
    const auto exported = export_video(pending);
    if (!exported) {
      kLog.warn("video export of {} failed: {}", pending.capture_id, exported.error());
      if (const auto store = store_.copy()) store->mark_export_failed(pending.capture_id);
    } else {
      kLog.info("video export of {} done", pending.capture_id);
    }
    // The panel shows the capture ready, or failed, and no longer processing.
    hub_.ports().huds.call(&hub::Huds::push_state);
    lock.lock();
    exporting_.erase(pending.capture_id);
    if (open_when_exported_.erase(pending.capture_id) > 0 && exported) {
      lock.unlock();
      hub_.ports().huds.call(&hub::Huds::open_capture, pending.capture_id);
      lock.lock();
    }
  }
}

void Recordings::resume_pending_exports() {
  adopt_interrupted();
  const auto store = store_.copy();
  if (!store) return;
  for (captures::PendingExport& pending : store->pending_exports()) {
    kLog.info("resuming the export of {}", pending.capture_id);
    queue_export(std::move(pending));
  }
}

void Recordings::adopt_interrupted() {
  const auto store = store_.copy();
  if (!store) return;
  std::error_code error;
  for (fs::directory_iterator entries(store->root() / captures::CaptureStore::kPending, error), end;
       !error && entries != end; entries.increment(error)) {
    const fs::path file = entries->path();
    if (!file.filename().native().starts_with("recording-")) continue;
    if (file.extension() != ".mp4") {
      finish_if_its_recording_is_gone(*store, file);
      continue;
    }
    const fs::path marker = RecordingSession::marker_for(file);
    if (session_.copy() && session_.copy()->file() == file) continue;
    const auto text = fsutil::read_file(marker);
    auto read = text ? json::read<RecordingMarker>(*text) : std::unexpected(text.error());
    if (!read) {
      kLog.debug("leaving {}: no readable status beside it", file);
      continue;
    }
    const RecordingStatus& status = read->status;
    if (read->capture_id && store->capture_dir(*read->capture_id) && !store->sidecar_path(*read->capture_id)) {
      auto saved = resume_saving(*store, file, *read);
      if (!saved) {
        kLog.warn("could not go on saving the recording {} into {}: {}", file.filename(), *read->capture_id,
                  saved.error());
        continue;
      }
      kLog.info("went on saving the recording {} into {}, where a crash had cut it short", file.filename(),
                saved->record.id);
      if (saved->export_to_run) queue_export(*std::move(saved->export_to_run));
      continue;
    }
    RecordingSession::KeptTracks tracks = RecordingSession::tracks_left_by(file, {status.width, status.height});
    // The status was written up to a second before the end, and the file keeps only its whole fragments: it lasts as
    // long as its pictures play, and without any it plays nothing.
    const auto plays = pictures_end_secs(file);
    if (!plays) kLog.info("the interrupted recording {} plays nothing: {}", file.filename(), plays.error());
    captures::VideoCaptureMeta meta = RecordingSession::described_by(*read);
    meta.duration_secs = plays.value_or(0);
    meta.audio_channels = interrupted_sounds(file, read->audio_channels);
    meta.file_tracks = std::move(tracks.file_tracks);
    meta.inline_tracks = std::move(tracks.inline_tracks);
    auto saved = RecordingSession::save_into(*store, file, std::nullopt, meta);
    if (!saved) {
      kLog.warn("could not save the interrupted recording {}: {}", file, saved.error());
      continue;
    }
    kLog.info("saved the interrupted recording {} as {}", file.filename(), saved->record.id);
    if (saved->export_to_run) queue_export(*std::move(saved->export_to_run));
  }
}

}  // namespace velnor::recording
