#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/clock.hpp"
#include "capture/geometry.hpp"
#include "capture/sources.hpp"
#include "captures/video.hpp"
#include "input/mouse/event_log.hpp"
#include "input/mouse/watch.hpp"
#include "recording/armed.hpp"
#include "recording/audio_channels.hpp"
#include "recording/key_log.hpp"
#include "recording/status.hpp"
#include "recording/time_map.hpp"
#include "recording/tracks.hpp"
#include "recording/webcam_corner.hpp"

namespace velnor::recording {

class Recorder;

/// The webcam's corner as it is now. Empty while the corner is off or the camera has given no picture yet.
struct CornerNow {
  WebcamOverlayConfig config;
  WebcamPicturePtr picture;
};
using CornerSource = std::function<std::optional<CornerNow>()>;

/// What a recording takes its pictures and events from. All of it must outlive the recording.
struct SessionServices {
  capture::Sources& sources;
  capture::Geometry geometry;
  input::MouseWatch& mouse;
  platform::InputDevices& keyboard;
  Clock& clock;
  /// Whether the focused element takes text. Blocks; empty counts as no.
  std::function<bool()> focus_takes_text = {};
  /// Without it, recordings have no system audio.
  audio::AudioCapture* system_audio = nullptr;
  /// Without it, recordings have no webcam in their corner. Asked for each frame.
  CornerSource webcam_corner = {};
};

/// One running screen recording. Its clock starts with its first frame and runs on through pauses; the video shows
/// what the time map makes of it. Frames come on damage, so the last one is repeated every second to keep the video
/// moving over a still screen. Any thread may call.
class RecordingSession {
 public:
  static constexpr std::string_view kMouseEventsTrack = "mouse_events";
  static constexpr std::string_view kMouseEventsSchema = "velnor/track.mouse_events@1";

  /// Writes the video to `file`, and each sound beside it.
  static Result<std::unique_ptr<RecordingSession>> start(SessionServices services, Target target, fs::path file,
                                                         const RecordingAudioConfig& sounds = {});
  ~RecordingSession();

  void pause();
  void resume();
  /// Empty, or a speed of 1, is real time.
  void set_timelapse(std::optional<double> speed);
  /// At `at_secs` of the recording, or now.
  void record_zoom(const ZoomEvent& zoom, std::optional<double> at_secs);
  void set_pointer_kind(const std::string& kind);
  /// Logs the keys from now on, or no longer.
  void note_keys(bool on);

  RecordingStatus status() const;
  const Target& target() const { return target_; }
  const fs::path& file() const { return file_; }
  /// Beside the file while it is written: its status of the last second, from which a later run saves what a crash
  /// left of the recording.
  static fs::path marker_for(const fs::path& file) { return fs::path(file).concat(".json"); }

  struct Finished {
    fs::path file;
    captures::VideoCaptureMeta meta;
    std::optional<std::string> poster_png;
  };
  /// Ends the capture, writes out the file and gathers what the library keeps beside it.
  Result<Finished> stop();

 private:
  RecordingSession(SessionServices services, Target target, fs::path file, std::unique_ptr<Recorder> recorder);

  /// The recording's time: seconds since its first frame, or 0 before it.
  double now_secs() const;
  void take_frame(capture::FramePtr frame);
  /// The frame with the webcam in its corner, when the corner is on.
  capture::FramePtr with_webcam(const capture::FramePtr& frame);
  void repeat_frames(std::stop_token stop);
  void take_mouse_events();
  void write_marker() const;
  double current_secs() const;
  void poll_focus(std::stop_token stop);
  void start_sounds(const RecordingAudioConfig& sounds);
  /// Where sound goes in the video now; nothing before the first frame and while paused.
  std::optional<double> sound_secs() const;

  SessionServices services_;
  const Target target_;
  const fs::path file_;
  const WallTime started_wall_;
  const std::string started_at_;
  const std::unique_ptr<Recorder> recorder_;
  std::optional<std::string> poster_png_;

  std::atomic<bool> paused_ = false;
  mutable std::mutex mutex_;
  std::optional<Instant> start_;
  TimeMap time_map_;
  std::optional<double> timelapse_;
  TrackLog tracks_;
  capture::FramePtr last_frame_;
  Instant last_push_{};
  /// Drawn again only when the webcam's picture or the corner changes.
  std::optional<CornerStamp> stamp_;
  WebcamPicturePtr stamped_picture_;
  WebcamOverlayConfig stamped_config_;
  std::atomic<bool> corner_shown_ = false;
  /// Frames with the corner drawn in, used again once the recorder has let go of them.
  std::vector<std::shared_ptr<capture::RawFrame>> stamped_frames_;
  std::optional<input::EventLog> mouse_log_;
  std::optional<input::MouseWatch::MouseSubscription> mouse_;

  struct KeyWatch {
    Subscription tap;
    std::jthread focus;
  };
  std::mutex keys_mutex_;  ///< Of the key log, which the tap and the focus poll write to.
  KeyLog keys_;
  std::mutex key_watch_mutex_;
  std::optional<KeyWatch> key_watch_;

  std::vector<std::unique_ptr<AudioChannel>> sounds_;
  std::optional<capture::CaptureSubscription> capture_;
  std::jthread repeater_;
};

}  // namespace velnor::recording
