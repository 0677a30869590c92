#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/clock.hpp"
#include "capture/geometry.hpp"
#include "capture/sources.hpp"
#include "captures/store.hpp"
#include "captures/video.hpp"
#include "cursor/mouse_track.hpp"
#include "cursor/shape_watch.hpp"
#include "input/mouse/event_log.hpp"
#include "input/mouse/watch.hpp"
#include "recording/armed.hpp"
#include "recording/audio_channels.hpp"
#include "recording/key_log.hpp"
#include "recording/status.hpp"
#include "recording/time_map.hpp"
#include "recording/track_journal.hpp"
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

/// Where a pointer at `at`, in global points, is in the frames of a source that covers `area`: in pixels from their
/// top left. Empty when it is outside the source.
std::optional<Point> frame_point(Point at, const Rect& area, capture::PixelSize size);

/// Beside a recording's file while it is written, renewed every second: what a later run needs to save what a crash
/// left of the recording. Its members beside the status are new, so a marker without them still reads.
struct RecordingMarker {
  RecordingStatus status;
  /// The sounds kept so far, each in the file beside the video that its kind names.
  std::vector<captures::annot::AudioChannelMeta> audio_channels;
  /// The timeline up to the moment written, its last span closed there.
  std::vector<Segment> time_map;
  /// The application and window in front of the source when the recording began, which its title is made from.
  std::optional<std::string> app;
  std::optional<std::string> window_title;
  /// Set once the recording is being saved, to the capture that it goes into; the rest then says what the capture's
  /// description will say, so that a start after a crash before that description was written can write it.
  std::optional<std::string> capture_id;
  JSON_FIELDS((status, flatten), (audio_channels, if_not_empty), (time_map, if_not_empty), app, window_title,
              capture_id)
};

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
  /// The ops already drawn on a source, which a recording of it starts from. Without it, only what is drawn during
  /// the recording is kept.
  std::function<json::Array(std::string_view source)> draw_log_for = {};
  /// Where the pointer is and what it looks like, which the video doesn't show. Without them, recordings have no
  /// pointer tracks.
  platform::Cursor* cursor = nullptr;
  cursor::Registry* cursors = nullptr;
};

/// One running screen recording. Its clock starts with its first frame and runs on through pauses; the video shows
/// what the time map makes of it, at most `kVideoFramesPerSecond` pictures to a second of it, also while sped up.
/// Frames come on damage, so the last one is repeated every second to keep the video moving over a still screen. Any
/// thread may call.
class RecordingSession {
 public:
  static constexpr std::string_view kMouseEventsTrack = "mouse_events";
  static constexpr std::string_view kMouseEventsSchema = "velnor/track.mouse_events@1";
  /// The ink on the recorded source: a first row with what was drawn before the start, then each committed batch.
  static constexpr std::string_view kSceneTrack = "scene";
  static constexpr std::string_view kSceneSchema = "velnor/track.scene@1";
  /// The pointer's shape each time it changes: `{"cursor": shape id or null, "name", "scale"}`.
  static constexpr std::string_view kCursorTrack = "cursor";
  static constexpr std::string_view kCursorSchema = "velnor/track.cursor@1";
  /// The file of the pointer's positions, from which a player draws it.
  static constexpr std::string_view kMouseTrack = "mouse";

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
  /// Keeps a batch committed to the recorded source's draw log; those of other sources are no part of this video.
  void note_draw_ops(const std::string& source, const json::Value& ops);
  /// The recorded source's ink was cleared all at once.
  void note_ink_cleared(const std::string& source);

  RecordingStatus status() const;
  const Target& target() const { return target_; }
  const fs::path& file() const { return file_; }
  /// Beside the file while it is written: its `RecordingMarker`.
  static fs::path marker_for(const fs::path& file) { return fs::path(file).concat(".json"); }
  /// Where the sound of one kind goes, beside the file.
  static fs::path sound_file_for(const fs::path& file, captures::annot::AudioChannelKind kind);
  /// Beside the file while it is written: its tracks so far, renewed every second.
  static fs::path journal_for(const fs::path& file) { return fs::path(file).concat(".tracks"); }
  static fs::path keys_for(const fs::path& file) { return fs::path(file).concat(".keys.json"); }

  /// The tracks that a recording cut short left beside its file, up to the last second they were written.
  struct KeptTracks {
    std::map<std::string, json::Value> inline_tracks;
    std::vector<captures::FileTrack> file_tracks;
  };
  static KeptTracks tracks_left_by(const fs::path& file, capture::PixelSize size);
  /// Removes what a recording keeps beside its file while it runs.
  static void remove_working_files(const fs::path& file);
  /// Saves a recording into the library. What was kept beside its file stays until the capture is described, and
  /// notes the capture first: a crash after the file was moved leaves what the next start describes it from.
  /// With `into`, the save goes on into that capture, which a crash left before the recording was moved into it.
  static Result<captures::SavedVideo> save_into(const captures::CaptureStore& store, const fs::path& file,
                                                const std::optional<std::string>& poster_png,
                                                const captures::VideoCaptureMeta& meta,
                                                const std::optional<std::string>& into = {});
  /// What a start does with the status of a recording that is no longer beside it: the capture that it was being
  /// saved into is described from it, when the crash came before that, and what was kept beside the file goes.
  static void finish_saving(const captures::CaptureStore& store, const fs::path& file);
  /// What a status says of its recording, but for its length, sounds and tracks.
  static captures::VideoCaptureMeta described_by(const RecordingMarker& marker);

  struct Finished {
    fs::path file;
    captures::VideoCaptureMeta meta;
    std::optional<std::string> poster_png;
  };
  /// Ends the capture, writes out the file and gathers what the library keeps beside it. What is kept beside the file
  /// while it runs stays: it is removed once the file is saved.
  Result<Finished> stop();

 private:
  RecordingSession(SessionServices services, Target target, fs::path file, std::unique_ptr<Recorder> recorder);

  /// The recording's time: seconds since its first frame, or 0 before it.
  double now_secs() const;
  void take_frame(capture::FramePtr frame);
  /// Under the lock: pushes the newest frame unless its turn in the video has not come. Says whether it did.
  bool push_newest();
  /// The frame with the webcam in its corner, when the corner is on.
  capture::FramePtr with_webcam(const capture::FramePtr& frame);
  void repeat_frames(std::stop_token stop);
  void take_mouse_events();
  void write_marker() const;
  /// Appends what the tracks gained since the last call to the journal, and renews the keys' file when it changed.
  void write_journal();
  /// The tracks kept in files of their own: the pointer's positions and the keys, for those that have any.
  static std::vector<captures::FileTrack> file_tracks(std::optional<std::string> positions,
                                                      std::optional<std::string> keys);
  double current_secs() const;
  void poll_focus(std::stop_token stop);
  void follow_pointer(std::stop_token stop);
  struct PointerReading {
    std::optional<Point> at;
    bool shape_changed = false;
  };
  /// Blocks on the display: never under the lock but for the first frame's.
  PointerReading read_pointer(bool area_too);
  /// Under the lock.
  void note_pointer(const PointerReading& reading, double at_secs, capture::PixelSize size);
  void start_sounds(const RecordingAudioConfig& sounds);
  /// Where sound goes in the video now; nothing before the first frame, while paused and while sped up.
  std::optional<SoundMoment> sound_secs() const;

  SessionServices services_;
  const Target target_;
  const fs::path file_;
  const WallTime started_wall_;
  const std::string started_at_;
  /// The application and window in front of the source at the start, as a screenshot's title is made from them.
  const std::pair<std::optional<std::string>, std::optional<std::string>> context_;
  const std::unique_ptr<Recorder> recorder_;
  std::optional<std::string> poster_png_;

  std::atomic<bool> paused_ = false;
  mutable std::mutex mutex_;
  std::optional<Instant> start_;
  TimeMap time_map_;
  std::optional<double> timelapse_;
  TrackLog tracks_;
  capture::FramePtr last_frame_;
  /// Whether the newest frame waits for its turn, and the video's time of the last one pushed.
  bool held_ = false;
  std::optional<double> pushed_secs_;
  Instant last_push_{};
  /// Wakes the repeater for a frame that waits.
  std::condition_variable_any repeat_wake_;
  /// Drawn again only when the webcam's picture or the corner changes.
  std::optional<CornerStamp> stamp_;
  WebcamPicturePtr stamped_picture_;
  WebcamOverlayConfig stamped_config_;
  std::atomic<bool> corner_shown_ = false;
  /// Frames with the corner drawn in, used again once the recorder has let go of them.
  std::vector<std::shared_ptr<capture::RawFrame>> stamped_frames_;
  std::optional<input::EventLog> mouse_log_;
  std::optional<input::MouseWatch::MouseSubscription> mouse_;
  cursor::MouseTrack mouse_track_;
  /// Only the pointer's reader uses these: the first frame's callback, then the pointer thread.
  std::optional<cursor::ShapeWatch> shapes_;
  std::optional<Rect> pointer_area_;

  struct KeyWatch {
    Subscription tap;
    std::jthread focus;
  };
  std::mutex keys_mutex_;  ///< Of the key log, which the tap and the focus poll write to.
  KeyLog keys_;
  std::mutex key_watch_mutex_;
  std::optional<KeyWatch> key_watch_;

  /// Only the repeater writes the journal, and reads these: how much of each track it holds.
  TrackJournal journal_{journal_for(file_)};
  std::size_t mouse_journaled_ = 0;
  std::size_t events_journaled_ = 0;
  std::uint64_t keys_journaled_ = 0;

  std::vector<std::unique_ptr<AudioChannel>> sounds_;
  std::optional<capture::CaptureSubscription> capture_;
  std::jthread repeater_;
  std::jthread pointer_;
};

}  // namespace velnor::recording
