#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "base/in_turn.hpp"
#include "captures/store.hpp"
#include "hub/hub.hpp"
#include "hub/ports.hpp"
#include "recording/armed.hpp"
#include "recording/audio_meter.hpp"
#include "recording/session.hpp"
#include "recording/settings.hpp"
#include "recording/webcam.hpp"

namespace velnor::recording {

/// What the rest of the program does around a recording: show its outline while it runs.
struct RecordingHooks {
  std::function<void(const Target& target)> started = [](const Target&) {};
  std::function<void()> stopped = [] {};
};

/// The host's one recording, its settings and the exports that make its videos. Any thread may call. Starting,
/// stopping and the exports block, so they stay off the main thread and the sessions' strands.
class Recordings final : private hub::RecordingControl {
 public:
  Recordings(hub::Hub hub, SessionServices services, RecordingHooks hooks = {});
  ~Recordings() override;

  /// Once, at start-up, before anything is recorded.
  void set_capture_store(const captures::CaptureStore& store);
  /// Saves what an earlier run left recording when it ended abruptly, then makes the videos that it left to export.
  /// Blocks until done.
  void resume_pending_exports();

  /// An agent's `channels` stand for the operator's sound and corner choices for this recording. Gives the new
  /// recording's status.
  Result<RecordingStatus> start_recording_with_channels(const std::string& source_id, std::optional<Rect> region,
                                                        std::optional<AgentRecordingChannels> channels = std::nullopt);
  Result<> pause_recording();
  Result<> resume_recording();
  /// Stops, saves the video into the library and starts its export.
  Result<captures::Capture> stop_recording();
  bool is_recording() const;
  std::optional<RecordingStatus> recording_status() const override;
  std::optional<hub::ActiveRecording> recording_activity() const;
  std::optional<Target> recording_target() const;

  /// Empty at real time.
  std::optional<double> timelapse() const override { return timelapse_.copy(); }
  void set_recording_timelapse(std::optional<double> speed);
  /// Turns the given speed on, or time-lapse off when it is on. Gives the speed in force.
  std::optional<double> toggle_recording_timelapse(std::optional<double> speed);
  void record_zoom(const ZoomEvent& zoom, std::optional<double> at_secs);
  void set_recording_pointer_kind(const std::string& kind) override;
  void note_draw_ops(const std::string& source, const json::Value& ops) override;
  void note_ink_cleared(const std::string& source) override;
  /// Whether the next stop is to open its capture in the capture window; cleared by each start and stop. A video that
  /// has an export to make opens once it is made.
  void set_open_player(bool open) { open_player_ = open; }
  bool opens_player() const { return open_player_; }

  RecordingAudioConfig recording_audio() const { return audio_.copy(); }
  Result<> set_recording_audio(RecordingAudioConfig config);
  RecordingKeysConfig recording_keys() const { return keys_.copy(); }
  void set_recording_keys(RecordingKeysConfig config);
  WebcamOverlayConfig webcam_overlay() const { return webcam_.copy(); }
  Result<> set_webcam_overlay(WebcamOverlayConfig config);
  /// Runs the webcam only while the corner is on and a page shows its preview, or a recording is armed or runs. It
  /// returns at once; the camera starts and stops on the thread "webcam".
  void reconcile_webcam_worker(const WebcamOverlayConfig& config);
  /// A page wants the preview now. Empty while the webcam has given none.
  std::optional<WebcamPreview> webcam_overlay_preview();

  ArmedRecording& armed() { return armed_; }
  AudioMeter& meter() { return meter_; }

 private:
  /// Tells the pages and the sessions that the recording changed. Called with no lock held, and from `notices_` when it
  /// follows a start or a stop.
  void announce();
  /// Holds the place of the recording that this thread is about to start.
  Result<> reserve_start();
  Result<std::shared_ptr<RecordingSession>> start_session(Target target,
                                                          std::optional<AgentRecordingChannels> channels);
  /// The running recording, taken out of its place to be stopped, and whether to open it once saved.
  Result<std::pair<std::shared_ptr<RecordingSession>, bool>> take_session();
  Result<captures::SavedVideo> save(RecordingSession::Finished finished) const;
  void queue_export(captures::PendingExport pending);
  void open_when_exported(const std::string& capture_id);
  void run_exports(std::stop_token stop);
  void adopt_interrupted();
  bool webcam_preview_wanted() const;
  /// Whether a recording running now shows the corner: the agent's choice for its recording, else the operator's.
  bool corner_recorded(const WebcamOverlayConfig& config) const;
  std::optional<CornerNow> webcam_corner() const;
  void run_webcam(std::stop_token stop);
  void apply_webcam(const std::optional<WebcamOverlayConfig>& wanted);

  hub::Hub hub_;
  SessionServices services_;
  RecordingHooks hooks_;
  Guarded<std::optional<captures::CaptureStore>> store_;

  /// Held only while a start or a stop changes `session_` and `starting_`, never across the work or a call out: what
  /// hears of a start or a stop (`hooks_`, `announce`) may start or stop a recording itself. A start holds the place of
  /// its recording in `starting_` meanwhile; a stop on another thread waits for it on `start_ended_`.
  std::mutex control_;
  std::condition_variable start_ended_;
  std::optional<std::thread::id> starting_;
  /// The hooks and announcements of starts and stops, in the order of the changes.
  InTurn notices_;
  Guarded<std::shared_ptr<RecordingSession>> session_;
  /// Those of the running recording, when an agent started it.
  Guarded<std::optional<AgentRecordingChannels>> agent_channels_;
  Guarded<std::optional<double>> timelapse_;
  std::atomic<bool> open_player_ = false;
  ArmedRecording armed_;

  Guarded<RecordingAudioConfig> audio_;
  Guarded<RecordingKeysConfig> keys_;
  Guarded<WebcamOverlayConfig> webcam_;
  AudioMeter meter_{services_.system_audio, [this] { return audio_.copy(); }};

  /// A preview counts as wanted this long after a page last asked for it.
  static constexpr Duration kPreviewDemand = std::chrono::milliseconds(900);
  Guarded<Instant> preview_asked_;
  Guarded<std::shared_ptr<WebcamWorker>> webcam_worker_;
  std::mutex webcam_mutex_;
  std::condition_variable_any webcam_wake_;
  /// What the last reconciliation asked for; the thread applies it.
  std::optional<WebcamOverlayConfig> webcam_asked_;
  bool webcam_changed_ = false;
  /// Only the thread touches these: the last failure, so that a camera that won't open is reported once and not
  /// tried again at once.
  static constexpr Duration kWebcamRetry = std::chrono::seconds(5);
  std::string webcam_failure_;
  std::optional<std::optional<std::string>> webcam_failed_for_;
  Instant webcam_failed_at_{};

  std::mutex exports_mutex_;
  std::condition_variable_any exports_wake_;
  std::deque<captures::PendingExport> exports_;
  /// The captures queued or being exported.
  std::set<std::string> exporting_;
  /// Of those, the ones to open once they are made.
  std::set<std::string> open_when_exported_;
  std::jthread exporter_;
  /// Started by the first reconciliation.
  std::jthread webcam_thread_;
  std::once_flag webcam_started_;
  std::atomic<bool> webcam_thread_started_ = false;
  Subscription connected_;
};

}  // namespace velnor::recording
