#include "recording/session.hpp"

#include <cmath>

#include "base/thread.hpp"
#include "base/time_text.hpp"
#include "image/capture_shot.hpp"
#include "recording/log.hpp"
#include "recording/recorder.hpp"
#include "shots/draft.hpp"

namespace velnor::recording {
namespace {

/// A still screen's last frame is pushed again this often. In milliseconds, so that a fraction of it is no zero.
constexpr auto kRepeatEvery = std::chrono::milliseconds(1000);
/// The webcam moves over a still screen, so with it in the corner the last frame is pushed again this often.
constexpr auto kCornerEvery = std::chrono::milliseconds(66);
/// How much of the video's time at least lies between two of its pictures. A little less than a frame, as the capture
/// paces its stream a little faster than asked.
constexpr double kLeastFrameGap = 0.9 / kVideoFramesPerSecond;
/// How often a frame that waits for its turn is looked at again.
constexpr auto kHeldLook = std::chrono::milliseconds(8);

double seconds_between(Instant from, Instant to) { return std::chrono::duration<double>(to - from).count(); }

std::optional<std::string> poster_of(capture::Sources& sources, std::string_view source) {
  auto frame = sources.grab_frame_with(source, {.format = capture::CaptureFormat::bgra});
  if (!frame) return std::nullopt;
  auto view = (*frame)->as_bgra();
  if (!view) return std::nullopt;
  auto png = image::frame_to_png(*view, std::nullopt);
  if (!png) return std::nullopt;
  return *std::move(png);
}

}  // namespace

std::optional<Point> frame_point(Point at, const Rect& area, capture::PixelSize size) {
  if (!(area.width > 0) || !(area.height > 0)) return std::nullopt;
  const double x = (at.x - area.x) / area.width;
  const double y = (at.y - area.y) / area.height;
  if (!(x >= 0 && x < 1 && y >= 0 && y < 1)) return std::nullopt;
  return Point{x * size.width, y * size.height};
}

Result<std::unique_ptr<RecordingSession>> RecordingSession::start(SessionServices services, Target target,
                                                                  fs::path file, const RecordingAudioConfig& sounds) {
  auto recorder = TRY(Recorder::open(file), "recording pipeline failed");
  std::unique_ptr<RecordingSession> session(
      new RecordingSession(services, std::move(target), std::move(file), std::move(recorder)));
  RecordingSession& self = *session;
  // The file is there from now on: so is its status, so that a start after a crash finds it, however soon that was.
  self.write_marker();
  self.poster_png_ = poster_of(services.sources, self.target_.source_id);
  // Before the first frame, whose callback takes the pointer's first reading.
  if (services.cursor != nullptr && services.cursors != nullptr)
    self.shapes_.emplace(*services.cursor, *services.cursors);
  if (services.draw_log_for) {
    if (json::Array drawn = services.draw_log_for(self.target_.source_id); !drawn.empty()) {
      self.tracks_.record_value(kSceneTrack, kSceneSchema, json::Object{{"ops", std::move(drawn)}}, 0);
    }
  }

  const capture::StreamOptions options{.fps = kVideoFramesPerSecond, .format = capture::preferred_video()};
  auto subscribed =
      services.sources.subscribe_capture_unchecked(self.target_.source_id, options, [&self](capture::FramePtr frame) {
        self.take_frame(std::move(frame));
        return true;
      });
  if (!subscribed) {
    // Nothing was recorded: neither the file nor its status may stay behind for a later start to adopt.
    const fs::path kept = self.file_;
    session.reset();
    std::error_code error;
    fs::remove(kept, error);
    remove_working_files(kept);
    return fail("recording capture failed: {}", subscribed.error().text());
  }
  self.capture_.emplace(*std::move(subscribed));
  self.start_sounds(sounds);
  self.repeater_ = start_thread("recording-repeat", [&self](std::stop_token stop) { self.repeat_frames(stop); });
  if (services.cursor != nullptr) {
    self.pointer_ = start_thread("recording-pointer", [&self](std::stop_token stop) { self.follow_pointer(stop); });
  }
  return session;
}

RecordingSession::RecordingSession(SessionServices services, Target target, fs::path file,
                                   std::unique_ptr<Recorder> recorder)
    : services_(services),
      target_(std::move(target)),
      file_(std::move(file)),
      started_wall_(services.clock.wall()),
      started_at_(to_rfc3339(started_wall_)),
      context_(shots::source_context(services_.geometry, target_.source_id)),
      recorder_(std::move(recorder)) {}

RecordingSession::~RecordingSession() {
  note_keys(false);
  // The repeater reads the sounds for the marker.
  repeater_ = {};
  pointer_ = {};
  sounds_.clear();
  capture_.reset();
  mouse_.reset();
}

double RecordingSession::now_secs() const { return start_ ? seconds_between(*start_, services_.clock.now()) : 0; }

void RecordingSession::take_frame(capture::FramePtr frame) {
  const std::lock_guard lock(mutex_);
  if (!start_) {
    // The clock starts with the first picture, and so do the timeline, at the speed chosen before it came, and the
    // pointer's events.
    start_ = services_.clock.now();
    if (timelapse_) {
      time_map_.begin(SegmentKind::timelapse, 0, timelapse_);
    } else {
      time_map_.begin(SegmentKind::play, 0);
    }
    const auto area = services_.geometry.source_rect(target_.source_id);
    if (area) {
      mouse_log_.emplace(*area, frame->width, frame->height);
      mouse_ = services_.mouse.subscribe([this] { take_mouse_events(); });
      if (*mouse_->tap) {
        // Kept, clicks or none, whenever the mouse was listened to.
        tracks_.declare(kMouseEventsTrack, kMouseEventsSchema);
      } else {
        mouse_.reset();
        mouse_log_.reset();
      }
    }
    if (services_.cursor != nullptr) note_pointer(read_pointer(true), 0, {frame->width, frame->height});
  }
  last_frame_ = frame;
  if (paused_) return;
  held_ = true;
  // A stream that a viewer runs faster than the video brings frames before their turn: the repeater pushes the newest
  // when it comes, so the last change before the screen stands still is in the video when it happened.
  if (!push_newest()) repeat_wake_.notify_one();
}

bool RecordingSession::push_newest() {
  const double at = time_map_.media_secs(now_secs());
  if (pushed_secs_ && at < *pushed_secs_ + kLeastFrameGap) return false;
  last_push_ = services_.clock.now();
  pushed_secs_ = at;
  held_ = false;
  recorder_->push(with_webcam(last_frame_), at);
  return true;
}

capture::FramePtr RecordingSession::with_webcam(const capture::FramePtr& frame) {
  const auto corner = services_.webcam_corner ? services_.webcam_corner() : std::nullopt;
  const auto box = corner ? place_corner({frame->width, frame->height}, target_.region, corner->config,
                                         {corner->picture->width, corner->picture->height})
                          : std::nullopt;
  corner_shown_ = box.has_value();
  if (!box) return frame;
  if (!stamp_ || stamp_->box != *box || stamp_->format != frame->format || stamped_picture_ != corner->picture ||
      stamped_config_ != corner->config) {
    stamp_ = make_stamp(*corner->picture, *box, corner->config.shape, clamped(corner->config).opacity, frame->format,
                        stamp_ ? &*stamp_ : nullptr);
    stamped_picture_ = corner->picture;
    stamped_config_ = corner->config;
  }
  // The recorder holds a frame until it is encoded; one that it let go of is written over rather than made anew.
  constexpr std::size_t kKept = 4;
  auto free = std::ranges::find_if(stamped_frames_, [](const auto& kept) { return kept.use_count() == 1; });
  if (free == stamped_frames_.end()) {
    auto made = std::make_shared<capture::RawFrame>();
    if (stamped_frames_.size() >= kKept) {
      stamp_into(*made, *frame, *stamp_);
      return made;
    }
    free = stamped_frames_.insert(stamped_frames_.end(), std::move(made));
  }
  stamp_into(**free, *frame, *stamp_);
  return *free;
}

void RecordingSession::repeat_frames(std::stop_token stop) {
  Instant marked{};
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    const bool was_held = held_;
    const Duration look = held_ ? Duration(kHeldLook) : corner_shown_ ? Duration(kCornerEvery / 2) : kRepeatEvery / 4;
    repeat_wake_.wait_for(lock, stop, look, [&] { return held_ && !was_held; });
    if (stop.stop_requested()) return;
    const auto every = corner_shown_ ? kCornerEvery : kRepeatEvery;
    if (last_frame_ && !paused_) {
      if (held_) {
        push_newest();
      } else if (services_.clock.now() - last_push_ >= every && push_newest() && !corner_shown_) {
        // The screen stands still: what changed last is to reach the file now, not with the next change.
        recorder_->settle();
      }
    }
    if (services_.clock.now() - marked >= kRepeatEvery && recorder_->frames() > 0) {
      marked = services_.clock.now();
      lock.unlock();
      write_journal();
      write_marker();
      lock.lock();
    }
  }
}

void RecordingSession::take_mouse_events() {
  const std::lock_guard lock(mutex_);
  if (!mouse_ || !mouse_log_) return;
  while (auto item = mouse_->events.try_recv()) {
    const auto* event = std::get_if<platform::MouseEvent>(&*item);
    if (event == nullptr || paused_) continue;
    mouse_log_->push(*event, now_secs());
  }
}

void RecordingSession::start_sounds(const RecordingAudioConfig& sounds) {
  using Kind = captures::annot::AudioChannelKind;
  const SoundClock clock = [this] { return sound_secs(); };
  if (sounds.system_audio) {
    auto channel = services_.system_audio != nullptr
                       ? AudioChannel::system_audio(*services_.system_audio, sound_file_for(file_, Kind::system), clock)
                       : fail("system audio can't be recorded");
    if (kLog.warn_if_failed(channel, "recording without system audio")) sounds_.push_back(*std::move(channel));
  }
  if (sounds.microphone) {
    auto channel = AudioChannel::microphone(sounds.mic_device_id, sound_file_for(file_, Kind::microphone), clock);
    if (kLog.warn_if_failed(channel, "recording without the microphone")) sounds_.push_back(*std::move(channel));
  }
}

std::optional<SoundMoment> RecordingSession::sound_secs() const {
  const std::lock_guard lock(mutex_);
  // A sped-up stretch has no sound: played fast it would be noise, and at its own pace it would outrun the video.
  if (!start_ || paused_ || time_map_.open_kind() == SegmentKind::timelapse) return std::nullopt;
  return SoundMoment{time_map_.media_secs(now_secs()), time_map_.segments().size()};
}

double RecordingSession::current_secs() const {
  const std::lock_guard lock(mutex_);
  return now_secs();
}

void RecordingSession::note_keys(bool on) {
  const std::lock_guard watching(key_watch_mutex_);
  if (!on) {
    // Ended before the log's lock is taken: the tap's end waits for an event in progress, which takes it.
    key_watch_.reset();
    const std::lock_guard lock(keys_mutex_);
    keys_.close_span(current_secs());
    return;
  }
  if (!key_watch_) {
    auto tap = services_.keyboard.listen_to_keys([this](const platform::KeyEvent& event) {
      if (paused_) return;
      const double at = current_secs();
      const std::lock_guard lock(keys_mutex_);
      keys_.handle(event, at);
    });
    if (!kLog.warn_if_failed(tap, "keyboard tap unavailable (Accessibility not granted?); recording without its track"))
      return;
    key_watch_.emplace(*std::move(tap),
                       start_thread("velnor-key-focus", [this](std::stop_token stop) { poll_focus(stop); }));
  }
  const std::lock_guard lock(keys_mutex_);
  keys_.open_span(current_secs());
}

void RecordingSession::poll_focus(std::stop_token stop) {
  constexpr auto kStep = std::chrono::milliseconds(50);
  while (!stop.stop_requested()) {
    const bool takes_text = services_.focus_takes_text && services_.focus_takes_text();
    const double at = current_secs();
    {
      const std::lock_guard lock(keys_mutex_);
      keys_.set_text_focus(takes_text, at);
    }
    for (int step = 0; step < 3; ++step) {
      if (!sleep_unless_stopped(stop, kStep)) return;
    }
  }
}

RecordingSession::PointerReading RecordingSession::read_pointer(bool area_too) {
  if (area_too || !pointer_area_) pointer_area_ = services_.geometry.source_rect(target_.source_id);
  return {services_.cursor->location(), shapes_ && shapes_->poll()};
}

void RecordingSession::note_pointer(const PointerReading& reading, double at_secs, capture::PixelSize size) {
  // Outside the source the track has a gap, as it has while the pointer rests.
  if (reading.at && pointer_area_) {
    if (const auto point = frame_point(*reading.at, *pointer_area_, size)) mouse_track_.sample(at_secs, *point);
  }
  if (reading.shape_changed) {
    tracks_.record(kCursorTrack, kCursorSchema, cursor::Showing::event(shapes_->showing()), at_secs);
  }
}

void RecordingSession::follow_pointer(std::stop_token stop) {
  // As often as frames come at most; the source's place is read again a few times a second, for a window that moves.
  constexpr auto kEvery = std::chrono::milliseconds(16);
  constexpr unsigned kAreaEvery = 16;
  for (unsigned tick = 1; sleep_unless_stopped(stop, kEvery); ++tick) {
    {
      // Until the first frame, which takes the first reading, the pointer is the frame callback's.
      const std::lock_guard lock(mutex_);
      if (!start_ || paused_) continue;
    }
    const PointerReading reading = read_pointer(tick % kAreaEvery == 0);
    const auto size = recorder_->size();
    const std::lock_guard lock(mutex_);
    if (!paused_ && size) note_pointer(reading, now_secs(), *size);
  }
}

void RecordingSession::pause() {
  const std::lock_guard lock(mutex_);
  if (paused_.exchange(true)) return;
  time_map_.begin(SegmentKind::pause, now_secs());
}

void RecordingSession::resume() {
  const std::lock_guard lock(mutex_);
  if (!paused_.exchange(false)) return;
  if (timelapse_) {
    time_map_.begin(SegmentKind::timelapse, now_secs(), timelapse_);
  } else {
    time_map_.begin(SegmentKind::play, now_secs());
  }
}

void RecordingSession::set_timelapse(std::optional<double> speed) {
  if (speed && (!std::isfinite(*speed) || *speed <= 0 || *speed == 1)) speed.reset();
  const std::lock_guard lock(mutex_);
  timelapse_ = speed;
  if (paused_ || !start_) return;
  if (speed) {
    time_map_.begin(SegmentKind::timelapse, now_secs(), speed);
  } else {
    time_map_.begin(SegmentKind::play, now_secs());
  }
}

void RecordingSession::record_zoom(const ZoomEvent& zoom, std::optional<double> at_secs) {
  const std::lock_guard lock(mutex_);
  tracks_.record("zoom", "velnor/track.zoom@1", zoom, at_secs.value_or(now_secs()));
}

void RecordingSession::note_draw_ops(const std::string& source, const json::Value& ops) {
  if (source != target_.source_id || !ops.get_if<json::Array>()) return;
  const std::lock_guard lock(mutex_);
  tracks_.record_value(kSceneTrack, kSceneSchema, json::Object{{"ops", ops}}, now_secs());
}

void RecordingSession::note_ink_cleared(const std::string& source) {
  if (source != target_.source_id) return;
  const std::lock_guard lock(mutex_);
  tracks_.record_value(kSceneTrack, kSceneSchema, json::Object{{"cleared", true}, {"ops", json::Array{}}}, now_secs());
}

void RecordingSession::set_pointer_kind(const std::string& kind) {
  const std::lock_guard lock(mutex_);
  tracks_.record("pointer", "velnor/track.pointer@1", json::Object{{"kind", kind}}, now_secs());
}

RecordingStatus RecordingSession::status() const {
  RecordingStatus status{.crop = target_.region, .source_id = target_.source_id, .started_at = started_at_};
  {
    const std::lock_guard lock(mutex_);
    status.timelapse = time_map_.timelapse();
    status.duration_secs = time_map_.media_secs(now_secs());
  }
  status.paused = paused_;
  status.frames = recorder_->frames();
  if (const auto size = recorder_->size()) {
    status.width = size->width;
    status.height = size->height;
  }
  std::error_code error;
  const auto bytes = fs::file_size(file_, error);
  status.bytes = error ? 0 : bytes;
  return status;
}

Result<RecordingSession::Finished> RecordingSession::stop() {
  repeater_ = {};
  pointer_ = {};
  capture_.reset();
  std::optional<input::EventLog> mouse_log;
  std::optional<input::MouseWatch::MouseSubscription> mouse;
  double end_secs = 0;
  {
    const std::lock_guard lock(mutex_);
    // Ended outside the lock: the end waits for a delivery in progress, which takes the lock.
    mouse = std::exchange(mouse_, std::nullopt);
    end_secs = now_secs();
    // The screen as it was at the end, also when it came too soon after the frame before it.
    if (held_ && !paused_) {
      pushed_secs_.reset();
      push_newest();
    }
    time_map_.close(end_secs);
    mouse_log = std::exchange(mouse_log_, std::nullopt);
  }
  mouse.reset();
  note_keys(false);
  std::vector<captures::FinishedChannel> channels;
  for (const auto& sound : std::exchange(sounds_, {})) {
    if (auto finished = sound->finish()) channels.push_back(*std::move(finished));
  }
  std::map<std::string, json::Value> tracks;
  {
    // Batches of ink and changes of pointer may still come in from other threads until the recording is let go.
    const std::lock_guard lock(mutex_);
    if (mouse_log) {
      for (const input::MouseRecord& record : std::move(*mouse_log).finish()) {
        tracks_.record(kMouseEventsTrack, kMouseEventsSchema, record, record.at_secs);
      }
    }
    tracks = std::exchange(tracks_, {}).take();
  }
  // The status and the journal beside the file stay until it is saved: a start after a crash on the way adopts it.
  TRY(recorder_->finish(time_map_.media_secs(end_secs)));

  const auto size = recorder_->size().value_or(capture::PixelSize{});
  captures::VideoCaptureMeta meta{
      .start_time = started_wall_,
      .app = context_.first,
      .window_title = context_.second,
      .width = size.width,
      .height = size.height,
      .duration_secs = time_map_.media_secs(end_secs),
      .source_id = target_.source_id,
      .started_at = started_at_,
      .crop = target_.region,
      .time_map = {json::to_raw(time_map_.segments())},
      .audio_channels = std::move(channels),
      .file_tracks = file_tracks(mouse_track_.encode(size.width, size.height), keys_.encode()),
      .inline_tracks = std::move(tracks),
  };
  return Finished{file_, std::move(meta), poster_png_};
}

}  // namespace velnor::recording
