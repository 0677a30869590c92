#include "recording/session.hpp"

#include <cmath>

#include "base/thread.hpp"
#include "base/time_text.hpp"
#include "image/capture_shot.hpp"
#include "recording/log.hpp"
#include "recording/recorder.hpp"

namespace velnor::recording {
namespace {

constexpr auto kRepeatEvery = std::chrono::seconds(1);
/// The webcam moves over a still screen, so with it in the corner the last frame is pushed again this often.
constexpr auto kCornerEvery = std::chrono::milliseconds(66);
constexpr std::uint32_t kFramesPerSecond = 60;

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

Result<std::unique_ptr<RecordingSession>> RecordingSession::start(SessionServices services, Target target,
                                                                  fs::path file, const RecordingAudioConfig& sounds) {
  auto recorder = TRY(Recorder::open(file), "recording pipeline failed");
  std::unique_ptr<RecordingSession> session(
      new RecordingSession(services, std::move(target), std::move(file), std::move(recorder)));
  RecordingSession& self = *session;
  self.poster_png_ = poster_of(services.sources, self.target_.source_id);

  const capture::StreamOptions options{.fps = kFramesPerSecond, .format = capture::preferred_video()};
  auto subscribed =
      services.sources.subscribe_capture_unchecked(self.target_.source_id, options, [&self](capture::FramePtr frame) {
        self.take_frame(std::move(frame));
        return true;
      });
  if (!subscribed) return fail("recording capture failed: {}", subscribed.error().text());
  self.capture_.emplace(*std::move(subscribed));
  self.start_sounds(sounds);
  self.repeater_ = start_thread("recording-repeat", [&self](std::stop_token stop) { self.repeat_frames(stop); });
  return session;
}

RecordingSession::RecordingSession(SessionServices services, Target target, fs::path file,
                                   std::unique_ptr<Recorder> recorder)
    : services_(services),
      target_(std::move(target)),
      file_(std::move(file)),
      started_wall_(services.clock.wall()),
      started_at_(to_rfc3339(started_wall_)),
      recorder_(std::move(recorder)) {}

RecordingSession::~RecordingSession() {
  note_keys(false);
  sounds_.clear();
  repeater_ = {};
  capture_.reset();
  mouse_.reset();
}

double RecordingSession::now_secs() const { return start_ ? seconds_between(*start_, services_.clock.now()) : 0; }

void RecordingSession::take_frame(capture::FramePtr frame) {
  const std::lock_guard lock(mutex_);
  if (!start_) {
    // The clock starts with the first picture, and so do the timeline and the pointer's events.
    start_ = services_.clock.now();
    time_map_.begin(SegmentKind::play, 0);
    const auto area = services_.geometry.source_rect(target_.source_id);
    if (area) {
      mouse_log_.emplace(*area, frame->width, frame->height);
      mouse_ = services_.mouse.subscribe([this] { take_mouse_events(); });
      if (!*mouse_->tap) mouse_.reset();
    }
  }
  last_frame_ = frame;
  if (paused_) return;
  last_push_ = services_.clock.now();
  recorder_->push(with_webcam(frame), time_map_.media_secs(now_secs()));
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
  while (sleep_unless_stopped(stop, corner_shown_ ? kCornerEvery / 2 : kRepeatEvery / 4)) {
    {
      const std::lock_guard lock(mutex_);
      const auto every = corner_shown_ ? kCornerEvery : kRepeatEvery;
      if (last_frame_ && !paused_ && services_.clock.now() - last_push_ >= every) {
        last_push_ = services_.clock.now();
        recorder_->push(with_webcam(last_frame_), time_map_.media_secs(now_secs()));
      }
    }
    if (services_.clock.now() - marked >= kRepeatEvery && recorder_->frames() > 0) {
      marked = services_.clock.now();
      write_marker();
    }
  }
}

void RecordingSession::write_marker() const {
  if (auto written = fsutil::write_atomic(marker_for(file_), json::write(status())); !written) {
    kLog.debug("recording marker not written: {}", written.error());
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
  const auto beside = [&](std::string_view suffix) { return fs::path(file_).concat(suffix); };
  const SoundClock clock = [this] { return sound_secs(); };
  if (sounds.system_audio) {
    auto channel = services_.system_audio != nullptr
                       ? AudioChannel::system_audio(*services_.system_audio, beside(".sys.wav"), clock)
                       : fail("system audio can't be recorded");
    if (kLog.warn_if_failed(channel, "recording without system audio")) sounds_.push_back(*std::move(channel));
  }
  if (sounds.microphone) {
    auto channel = AudioChannel::microphone(sounds.mic_device_id, beside(".mic.wav"), clock);
    if (kLog.warn_if_failed(channel, "recording without the microphone")) sounds_.push_back(*std::move(channel));
  }
}

std::optional<double> RecordingSession::sound_secs() const {
  const std::lock_guard lock(mutex_);
  if (!start_ || paused_) return std::nullopt;
  return time_map_.media_secs(now_secs());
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
    if (!kLog.warn_if_failed(tap, "key tap unavailable; recording without its keys")) return;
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
  capture_.reset();
  std::optional<input::EventLog> mouse_log;
  std::optional<input::MouseWatch::MouseSubscription> mouse;
  double end_secs = 0;
  {
    const std::lock_guard lock(mutex_);
    // Ended outside the lock: the end waits for a delivery in progress, which takes the lock.
    mouse = std::exchange(mouse_, std::nullopt);
    end_secs = now_secs();
    time_map_.close(end_secs);
    mouse_log = std::exchange(mouse_log_, std::nullopt);
  }
  mouse.reset();
  note_keys(false);
  std::vector<captures::FinishedChannel> channels;
  for (const auto& sound : std::exchange(sounds_, {})) {
    if (auto finished = sound->finish()) channels.push_back(*std::move(finished));
  }
  // Nothing else touches the tracks, the keys or the timeline now.
  if (mouse_log) {
    for (const input::MouseRecord& record : std::move(*mouse_log).finish()) {
      tracks_.record(kMouseEventsTrack, kMouseEventsSchema, record, record.at_secs);
    }
  }
  TRY(recorder_->finish(time_map_.media_secs(end_secs)));
  std::error_code error;
  fs::remove(marker_for(file_), error);

  const auto size = recorder_->size().value_or(capture::PixelSize{});
  captures::VideoCaptureMeta meta{
      .start_time = started_wall_,
      .width = size.width,
      .height = size.height,
      .duration_secs = time_map_.media_secs(end_secs),
      .source_id = target_.source_id,
      .started_at = started_at_,
      .crop = target_.region,
      .time_map = {json::to_raw(time_map_.segments())},
      .audio_channels = std::move(channels),
      .inline_tracks = std::move(tracks_).take(),
  };
  if (auto keys = keys_.encode()) {
    meta.file_tracks.push_back({"keys", std::string(KeyLog::kSchema), "keys.json", *std::move(keys)});
  }
  return Finished{file_, std::move(meta), poster_png_};
}

}  // namespace velnor::recording
