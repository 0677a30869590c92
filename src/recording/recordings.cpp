#include "recording/recordings.hpp"

#include <cmath>

#include "base/callouts.hpp"
#include "base/thread.hpp"
#include "hub/channels.hpp"
#include "hub/events.hpp"
#include "hub/settings/table.hpp"
#include "recording/log.hpp"

namespace velnor::recording {
namespace {

constexpr std::string_view kNoRecording = "no recording in progress";

struct RecordingChanged {
  bool recording = false;
  JSON_FIELDS(recording)
};

}  // namespace

Recordings::Recordings(hub::Hub hub, SessionServices services, RecordingHooks hooks)
    : hub_(std::move(hub)),
      services_(services),
      hooks_(std::move(hooks)),
      audio_(recording_audio_at_start(hub_.settings_table().text(kRecordingAudioKey))),
      webcam_(webcam_overlay_at_start(hub_.settings_table().text(kWebcamOverlayKey))),
      preview_asked_(hub_.clock().now() - kPreviewDemand),
      exporter_(start_thread("video-export", [this](std::stop_token stop) { run_exports(stop); })),
      connected_(hub_.ports().recording.connect(*this)) {}

Recordings::~Recordings() {
  connected_ = {};
  exporter_ = {};
  webcam_thread_ = {};
  webcam_worker_.exchange(nullptr);
  // A recording still running at exit is finished and saved; an export that it leaves is made at the next start.
  if (auto session = session_.exchange(nullptr)) {
    auto finished = session->stop();
    auto saved = finished ? save(*std::move(finished)) : std::unexpected(std::move(finished).error());
    if (saved) {
      kLog.info("recording saved at exit as {}", saved->record.id);
    } else {
      kLog.warn("recording at exit: {}", saved.error());
    }
  }
}

Result<captures::SavedVideo> Recordings::save(RecordingSession::Finished finished) const {
  const auto store = store_.copy();
  if (!store) return fail("the captures library is not open");
  return TRY(RecordingSession::save_into(*store, finished.file, finished.poster_png, finished.meta),
             "saving the recording");
}

void Recordings::set_capture_store(const captures::CaptureStore& store) { store_.exchange(store); }

void Recordings::announce() {
  // The corner's camera runs while a recording does.
  reconcile_webcam_worker(webcam_.copy());
  hub_.channels().recording_changed.send();
  hub_.events().emit("recording:changed", RecordingChanged{session_.copy() != nullptr});
}

Result<RecordingStatus> Recordings::start_recording_with_channels(const std::string& source_id,
                                                                  std::optional<Rect> region,
                                                                  std::optional<AgentRecordingChannels> channels) {
  TRY(reserve_start());
  auto started = start_session(Target{source_id, region}, channels);
  {
    const std::lock_guard control(control_);
    const NoCallouts quiet;
    starting_.reset();
    if (started) {
      session_.exchange(*started);
      notices_.queue([this, target = (*started)->target()] { hooks_.started(target); });
      notices_.queue([this] { announce(); });
    }
  }
  start_ended_.notify_all();
  notices_.run();
  if (!started) return std::unexpected(std::move(started).error());
  kLog.info("recording {} started into {}", source_id, (*started)->file());
  return (*started)->status();
}

Result<> Recordings::reserve_start() {
  const std::lock_guard control(control_);
  const NoCallouts quiet;
  if (starting_ || session_.copy()) return fail("a recording is already in progress");
  starting_ = std::this_thread::get_id();
  return {};
}

Result<std::shared_ptr<RecordingSession>> Recordings::start_session(Target target,
                                                                    std::optional<AgentRecordingChannels> channels) {
  const auto store = store_.copy();
  if (!store) return fail("the captures library is not open");
  const fs::path file = store->reserve_recording_path();
  SessionServices services = services_;
  services.webcam_corner = [this] { return webcam_corner(); };
  RecordingAudioConfig sounds = audio_.copy();
  if (channels) sounds = {channels->microphone, channels->system_audio, sounds.mic_device_id};
  // Before the first frame, which may already look for the corner.
  agent_channels_.exchange(channels);
  auto started = RecordingSession::start(services, std::move(target), file, sounds);
  if (!started) {
    agent_channels_.exchange(std::nullopt);
    return std::unexpected(std::move(started).error());
  }
  auto session = *std::move(started);
  if (const auto speed = timelapse_.copy()) session->set_timelapse(speed);
  if (keys_.copy().enabled) session->note_keys(true);
  open_player_ = false;
  return std::shared_ptr<RecordingSession>(std::move(session));
}

Result<> Recordings::pause_recording() {
  const auto session = session_.copy();
  if (!session) return fail("{}", kNoRecording);
  session->pause();
  announce();
  return {};
}

Result<> Recordings::resume_recording() {
  const auto session = session_.copy();
  if (!session) return fail("{}", kNoRecording);
  session->resume();
  announce();
  return {};
}

Result<captures::Capture> Recordings::stop_recording() {
  const auto [session, open_player] = TRY(take_session());
  // The outline goes at once; finishing the file takes a while.
  notices_.run();
  auto finished = session->stop();
  {
    const std::lock_guard control(control_);
    const NoCallouts quiet;
    // A recording started since has the agent's choices of its own start.
    if (!session_.copy() && !starting_) agent_channels_.exchange(std::nullopt);
    notices_.queue([this] { announce(); });
  }
  notices_.run();
  TRY(finished, "recording failed");
  auto saved = TRY(save(*std::move(finished)));
  kLog.info("recording saved as {}", saved.record.id);
  const std::string& id = saved.record.id;
  if (saved.export_to_run) {
    // Marked before it is queued, as the export may be done at once.
    if (open_player) open_when_exported(id);
    queue_export(*std::move(saved.export_to_run));
  }
  hub_.ports().huds.call(&hub::Huds::push_state);
  hub_.ports().huds.call(&hub::Huds::announce_capture, id);
  if (open_player && saved.record.status == captures::CaptureStatus::ready) {
    hub_.ports().huds.call(&hub::Huds::open_capture, id);
  }
  return saved.record;
}

Result<std::pair<std::shared_ptr<RecordingSession>, bool>> Recordings::take_session() {
  std::unique_lock control(control_);
  // A start under way on another thread makes the recording that this stop is for. One on this thread, which is a
  // listener called from inside it, can't be waited for.
  start_ended_.wait(control, [this] { return !starting_ || *starting_ == std::this_thread::get_id(); });
  const NoCallouts quiet;
  auto session = session_.exchange(nullptr);
  if (!session) return fail("{}", kNoRecording);
  notices_.queue([this] { hooks_.stopped(); });
  return std::pair(std::move(session), open_player_.exchange(false));
}

bool Recordings::is_recording() const { return session_.copy() != nullptr; }

std::optional<RecordingStatus> Recordings::recording_status() const {
  const auto session = session_.copy();
  if (!session) return std::nullopt;
  return session->status();
}

std::optional<hub::ActiveRecording> Recordings::recording_activity() const {
  const auto status = recording_status();
  if (!status) return std::nullopt;
  return hub::ActiveRecording{status->source_id, status->paused, status->duration_secs};
}

std::optional<Target> Recordings::recording_target() const {
  if (const auto session = session_.copy()) return session->target();
  return armed_.target();
}

void Recordings::set_recording_timelapse(std::optional<double> speed) {
  if (speed && (!std::isfinite(*speed) || *speed <= 0 || *speed == 1)) speed.reset();
  timelapse_.exchange(speed);
  if (const auto session = session_.copy()) {
    session->set_timelapse(speed);
    announce();
  }
}

std::optional<double> Recordings::toggle_recording_timelapse(std::optional<double> speed) {
  const std::optional<double> next = timelapse_.copy() ? std::nullopt : speed;
  set_recording_timelapse(next);
  return timelapse_.copy();
}

void Recordings::record_zoom(const ZoomEvent& zoom, std::optional<double> at_secs) {
  if (const auto session = session_.copy()) session->record_zoom(zoom, at_secs);
}

void Recordings::set_recording_pointer_kind(const std::string& kind) {
  if (const auto session = session_.copy()) session->set_pointer_kind(kind);
}

void Recordings::note_draw_ops(const std::string& source, const json::Value& ops) {
  if (const auto session = session_.copy()) session->note_draw_ops(source, ops);
}

void Recordings::note_ink_cleared(const std::string& source) {
  if (const auto session = session_.copy()) session->note_ink_cleared(source);
}

Result<> Recordings::set_recording_audio(RecordingAudioConfig config) {
  TRY(hub_.settings_table().write(kRecordingAudioKey, config), "storing the recording's sound");
  audio_.exchange(std::move(config));
  return {};
}

void Recordings::set_recording_keys(RecordingKeysConfig config) {
  keys_.exchange(config);
  if (const auto session = session_.copy()) session->note_keys(config.enabled);
}

Result<> Recordings::set_webcam_overlay(WebcamOverlayConfig config) {
  config = clamped(std::move(config));
  TRY(hub_.settings_table().write(kWebcamOverlayKey, config), "storing the webcam corner");
  webcam_.exchange(config);
  reconcile_webcam_worker(config);
  return {};
}

void Recordings::reconcile_webcam_worker(const WebcamOverlayConfig& config) {
  // A host that never turns the corner on never has the thread.
  if (!config.enabled && !corner_recorded(config) && !webcam_thread_started_) return;
  std::call_once(webcam_started_, [this] {
    webcam_thread_ = start_thread("webcam", [this](std::stop_token stop) { run_webcam(stop); });
    webcam_thread_started_ = true;
  });
  {
    const std::lock_guard lock(webcam_mutex_);
    webcam_asked_ = config;
    webcam_changed_ = true;
  }
  webcam_wake_.notify_one();
}

std::optional<WebcamPreview> Recordings::webcam_overlay_preview() {
  preview_asked_.exchange(hub_.clock().now());
  reconcile_webcam_worker(webcam_.copy());
  const auto worker = webcam_worker_.copy();
  return worker ? worker->preview() : std::nullopt;
}

bool Recordings::webcam_preview_wanted() const { return hub_.clock().now() - preview_asked_.copy() < kPreviewDemand; }

bool Recordings::corner_recorded(const WebcamOverlayConfig& config) const {
  const auto agent = agent_channels_.copy();
  return agent ? agent->camera : config.enabled;
}

std::optional<CornerNow> Recordings::webcam_corner() const {
  const WebcamOverlayConfig config = webcam_.copy();
  const auto worker = corner_recorded(config) ? webcam_worker_.copy() : nullptr;
  auto picture = worker ? worker->picture() : nullptr;
  if (!picture) return std::nullopt;
  return CornerNow{config, std::move(picture)};
}

void Recordings::run_webcam(std::stop_token stop) {
  std::unique_lock lock(webcam_mutex_);
  while (!stop.stop_requested()) {
    webcam_changed_ = false;
    const auto asked = webcam_asked_;
    const bool previewing = webcam_preview_wanted();
    lock.unlock();
    const bool needed = asked && ((asked->enabled && (previewing || armed_.countdown())) ||
                                  (is_recording() && corner_recorded(*asked)));
    apply_webcam(needed ? asked : std::nullopt);
    lock.lock();
    // While a page looks, the thread watches for it to stop looking; otherwise it waits to be told of a change.
    if (previewing) {
      webcam_wake_.wait_for(lock, stop, std::chrono::milliseconds(300), [this] { return webcam_changed_; });
    } else {
      webcam_wake_.wait(lock, stop, [this] { return webcam_changed_; });
    }
  }
}

void Recordings::apply_webcam(const std::optional<WebcamOverlayConfig>& wanted) {
  const auto running = webcam_worker_.copy();
  if (!wanted) {
    if (running) webcam_worker_.exchange(nullptr);
    webcam_failure_.clear();
    return;
  }
  if (running && running->device_id() == wanted->device_id) return;
  webcam_worker_.exchange(nullptr);
  // A camera that won't open is tried again only after a while, or for another device.
  const Instant now = hub_.clock().now();
  if (webcam_failed_for_ == wanted->device_id && now - webcam_failed_at_ < kWebcamRetry) return;
  auto started = WebcamWorker::start(wanted->device_id, [this] { return webcam_preview_wanted(); });
  if (!started) {
    const std::string failure = started.error().text();
    if (std::exchange(webcam_failure_, failure) != failure) kLog.warn("webcam corner: {}", failure);
    webcam_failed_for_ = wanted->device_id;
    webcam_failed_at_ = now;
    return;
  }
  webcam_failure_.clear();
  webcam_failed_for_.reset();
  webcam_worker_.exchange(*std::move(started));
}

}  // namespace velnor::recording
