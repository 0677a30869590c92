#include <fcntl.h>
#include <gmock/gmock.h>
#include <gst/app/gstappsink.h>
#include <gst/video/video.h>
#include <sys/inotify.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <numbers>
#include <span>

#include "base/process.hpp"
#include "capture/screen/services_fixture.hpp"
#include "captures/support/library.hpp"
#include "gst/pipeline.hpp"
#include "gst/runtime.hpp"
#include "hub/events.hpp"
#include "image/png.hpp"
#include "platform/linux/input_services.hpp"
#include "platform/support/test_window.hpp"
#include "recording/recorder.hpp"
#include "recording/recordings.hpp"
#include "recording/support/sound.hpp"
#include "recording/video_export.hpp"
#include "shots/draft.hpp"

namespace velnor::recording {
namespace {

using namespace std::chrono_literals;
using testing::decode_sound;
using ::testing::DoubleNear;
using testing::each_sample;
using testing::eventually;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::kTenth;
using testing::must;
using testing::power_of;
using testing::share_of;
using testing::shares_by_tenth;
using testing::tone;
using testing::tone_share;

/// What a decoder makes of a video file.
struct Decoded {
  std::uint64_t frames = 0;
  int width = 0;
  int height = 0;
  double last_secs = 0;
};

constexpr auto kVideo = "qtdemux name=demux demux.video_0 ! h264parse ! avdec_h264";

double seconds(GstClockTime time) { return static_cast<double>(time) / GST_SECOND; }

Decoded decode(const fs::path& file) {
  Decoded decoded;
  each_sample(file, fmt::format("{} ! appsink name=out sync=false", kVideo), [&](GstSample* sample) {
    const GstStructure* caps = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    gst_structure_get_int(caps, "width", &decoded.width);
    gst_structure_get_int(caps, "height", &decoded.height);
    const GstBuffer* buffer = gst_sample_get_buffer(sample);
    decoded.last_secs = seconds(GST_BUFFER_PTS(buffer));
    ++decoded.frames;
  });
  return decoded;
}

/// The brightness of one decoded picture, row after row without padding.
struct Luma {
  double secs = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> values;
};

std::vector<Luma> decode_luma(const fs::path& file) {
  std::vector<Luma> pictures;
  each_sample(
      file, fmt::format("{} ! video/x-raw,format=I420 ! appsink name=out sync=false", kVideo), [&](GstSample* sample) {
        GstVideoInfo info;
        GstVideoFrame frame;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) ||
            !gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
          return;
        }
        Luma& picture = pictures.emplace_back();
        picture.secs = seconds(GST_BUFFER_PTS(buffer));
        picture.width = GST_VIDEO_INFO_WIDTH(&info);
        picture.height = GST_VIDEO_INFO_HEIGHT(&info);
        const auto* plane = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        for (int row = 0; row < picture.height; ++row) {
          picture.values.insert(picture.values.end(), plane + row * stride, plane + row * stride + picture.width);
        }
        gst_video_frame_unmap(&frame);
      });
  return pictures;
}

/// How near a decoded picture is to what was recorded, in decibels of peak signal to noise; 99 when they are equal.
double likeness(std::span<const std::uint8_t> seen, std::span<const std::uint8_t> shown) {
  if (seen.size() != shown.size() || seen.empty()) return 0;
  double squares = 0;
  for (std::size_t at = 0; at < seen.size(); ++at) {
    const double difference = static_cast<double>(seen[at]) - shown[at];
    squares += difference * difference;
  }
  const double mean = squares / static_cast<double>(seen.size());
  return mean == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mean);
}

/// Where a frequency's share of a tenth of a second of sound must lie.
struct Share {
  double above = -1;
  double below = 2;
};

/// Where, in seconds, the whole tenths of the sound from `from_secs` to `to_secs` begin whose share of a frequency is
/// not as `wanted`.
std::vector<double> tenths_outside(std::span<const float> samples, double hz, Share wanted, double from_secs = 0,
                                   double to_secs = std::numeric_limits<double>::infinity()) {
  const auto at = [&](double secs) {
    return static_cast<std::size_t>(std::clamp(secs * 48000, 0.0, static_cast<double>(samples.size())));
  };
  const std::size_t from = at(from_secs);
  const std::vector<double> shares = shares_by_tenth(samples.subspan(from, std::max(at(to_secs), from) - from), hz);
  std::vector<double> outside;
  for (std::size_t tenth = 0; tenth < shares.size(); ++tenth) {
    if (!(shares[tenth] > wanted.above && shares[tenth] < wanted.below)) {
      outside.push_back(static_cast<double>(from + tenth * kTenth) / 48000);
    }
  }
  return outside;
}

/// Where, in seconds of the mix, the tenths of a channel placed at `start_secs` begin whose power at a frequency is
/// less than half of the channel's own power there, where the channel is heard at all. The encoder delays the whole
/// mix by some tens of milliseconds, so the channel is looked for up to 60 ms after its start; the first and last
/// tenths are left out.
std::vector<double> tenths_quieter(std::span<const float> mixed, std::span<const float> channel, double start_secs,
                                   double hz) {
  constexpr double kAudible = 0.01;  // A tenth of the full scale: a fifth of the tones played here.
  const auto start = static_cast<std::size_t>(std::max(0.0, std::round(start_secs * 48000)));
  std::vector<double> own;
  for (std::size_t at = kTenth; at + 2 * kTenth <= channel.size(); at += kTenth) {
    own.push_back(power_of(channel.subspan(at, kTenth), hz));
  }
  const auto heard_at = [&](std::size_t delay) {
    std::vector<double> heard;
    for (std::size_t tenth = 0; tenth < own.size(); ++tenth) {
      const std::size_t at = start + delay + (tenth + 1) * kTenth;
      heard.push_back(at + kTenth <= mixed.size() ? power_of(mixed.subspan(at, kTenth), hz) : 0);
    }
    return heard;
  };
  const auto apart = [&](const std::vector<double>& heard) {
    double sum = 0;
    for (std::size_t tenth = 0; tenth < own.size(); ++tenth) sum += std::abs(heard[tenth] - own[tenth]);
    return sum;
  };
  std::size_t delay = 0;
  std::vector<double> heard = heard_at(0);
  for (std::size_t tried = 48; tried <= 60 * 48; tried += 48) {
    std::vector<double> there = heard_at(tried);
    if (apart(there) < apart(heard)) std::tie(delay, heard) = std::tuple(tried, std::move(there));
  }
  std::vector<double> quieter;
  for (std::size_t tenth = 0; tenth < own.size(); ++tenth) {
    if (own[tenth] > kAudible && heard[tenth] < own[tenth] / 2) {
      quieter.push_back(static_cast<double>(start + delay + (tenth + 1) * kTenth) / 48000);
    }
  }
  return quieter;
}

/// The seconds of sound in a channel's file as it is written.
double written_secs(const fs::path& wav) {
  std::error_code error;
  const auto size = fs::file_size(wav, error);
  return error || size < 44 ? 0 : static_cast<double>(size - 44) / audio::kBytesPerFrame / audio::kSampleRate;
}

void run(std::vector<std::string> argv) {
  const auto done = must(process::run({std::move(argv)}, 10s));
  ASSERT_TRUE(done.status.success()) << done.err;
}

/// What the recordings ask of the captures panel and the capture window.
struct PanelCalls final : hub::Huds {
  void push_state() override {}
  void announce_capture(const std::string& id) override { announced.lock()->push_back(id); }
  void open_capture(const std::string& id) override { opened.lock()->push_back(id); }
  Guarded<std::vector<std::string>> announced;
  Guarded<std::vector<std::string>> opened;
};

/// A window of its own colour on the screen, where a poster must show it.
constexpr Rect kPictured{100, 100, 320, 240};
constexpr testing::Colour kPicturedColour = 0xff0000;

class RecordingTest : public testing::ServicesFixture {
 protected:
  RecordingTest() { recordings.set_capture_store(library.store); }

  /// Moves the recording's clock on a second at a time, each after a new frame was written.
  void play(int seconds) {
    for (int second = 0; second < seconds; ++second) {
      const auto before = recordings.recording_status()->frames;
      clock_.advance(1s);
      ASSERT_TRUE(eventually([&] { return recordings.recording_status()->frames > before; }));
    }
  }

  void start(std::optional<Rect> region = std::nullopt) {
    must(recordings.start_recording_with_channels(display, region));
    ASSERT_TRUE(eventually([&] { return recordings.recording_status()->frames > 0; }));
  }

  /// Puts a window on the screen, in the pictures that a recording begins with, once the screen shows it.
  std::unique_ptr<testing::TestWindow> show_a_window() {
    auto window = std::make_unique<testing::TestWindow>(
        testing::TestWindow::Options{.bounds = kPictured, .colour = kPicturedColour});
    EXPECT_TRUE(eventually([&] {
      auto grabbed = sources().grab_frame_with(display, {.format = capture::CaptureFormat::bgra});
      if (!grabbed) return false;
      const auto view = (*grabbed)->as_bgra();
      if (!view) return false;
      const std::uint8_t* inside =
          view->bytes.data() +
          (static_cast<std::size_t>(kPictured.y + 120) * view->width + static_cast<std::size_t>(kPictured.x + 160)) * 4;
      return (inside[2] << 16 | inside[1] << 8 | inside[0]) == kPicturedColour;
    })) << "the window never showed";
    return window;
  }

  /// The recording being written, in `.pending`.
  fs::path writing() const {
    for (const auto& entry : fs::directory_iterator(library.root() / captures::CaptureStore::kPending)) {
      if (entry.path().extension() == ".mp4") return entry.path();
    }
    return {};
  }

  /// Copies of the recording's files, taken while they are written, are what a killed program leaves behind. The
  /// video plays up to the last fragment written, and a fragment is written once the next one's key frame is there.
  fs::path crashed_copy(double seconds) {
    const fs::path file = writing();
    const fs::path crashed = file.parent_path() / "recording-crashed.mp4";
    // The sound first: its clock is the real one, and it must not outrun the pictures of the test's clock by far.
    for (const auto kind : {captures::annot::AudioChannelKind::system, captures::annot::AudioChannelKind::microphone}) {
      const fs::path sound = RecordingSession::sound_file_for(file, kind);
      if (fs::exists(sound)) fs::copy_file(sound, RecordingSession::sound_file_for(crashed, kind));
    }
    EXPECT_TRUE(eventually([&] {
      fs::copy_file(file, crashed, fs::copy_options::overwrite_existing);
      return decode(crashed).last_secs >= seconds;
    }));
    EXPECT_TRUE(eventually([&] { return fs::exists(RecordingSession::marker_for(file)); }));
    fs::copy_file(RecordingSession::marker_for(file), RecordingSession::marker_for(crashed));
    for (const auto beside : {&RecordingSession::journal_for, &RecordingSession::keys_for}) {
      if (fs::exists(beside(file))) fs::copy_file(beside(file), beside(crashed));
    }
    return crashed;
  }

  captures::testing::Library library;
  std::unique_ptr<platform::InputDevices> devices = platform::open_input_devices();
  input::MouseWatch mouse{*devices};
  const std::string display = sources().all_capturable_sources().front().id;
  audio::AudioCapture system_audio;
  /// What was drawn on the display before the recording.
  json::Array drawn;
  std::unique_ptr<platform::Cursor> cursor = must(platform::open_cursor());
  cursor::Registry cursors{library.root(), cursor::NameTable::read(*cursor)};
  SessionServices session_services() {
    return {sources(),
            services_->geometry(),
            mouse,
            *devices,
            clock_,
            nullptr,
            &system_audio,
            {},
            [this](std::string_view source) { return source == display ? drawn : json::Array{}; },
            cursor.get(),
            &cursors};
  }
  Recordings recordings{hub_, session_services()};
};

TEST_F(RecordingTest, PausedTimeIsLeftOutOfTheVideoAndKeptInItsTimeline) {
  testing::EventLog events(hub_);
  auto changes = hub_.channels().recording_changed.subscribe();
  start();
  EXPECT_TRUE(changes.drain());
  play(3);
  must(recordings.pause_recording());
  EXPECT_TRUE(recordings.recording_status()->paused);
  clock_.advance(1s);
  must(recordings.resume_recording());
  play(2);
  const auto status = *recordings.recording_status();
  EXPECT_DOUBLE_EQ(status.duration_secs, 5);
  EXPECT_TRUE(eventually([&] { return recordings.recording_status()->bytes > 0; })) << "written as it goes";

  const captures::Capture capture = must(recordings.stop_recording());
  EXPECT_FALSE(recordings.is_recording());
  EXPECT_EQ(capture.status, captures::CaptureStatus::ready);
  EXPECT_THAT(
      events.take(),
      ::testing::ElementsAre(R"(recording:changed {"recording":true})", R"(recording:changed {"recording":true})",
                             R"(recording:changed {"recording":true})", R"(recording:changed {"recording":false})"));

  const Decoded video = decode(capture.path);
  EXPECT_EQ(video.width, 1920);
  EXPECT_EQ(video.height, 1080);
  EXPECT_THAT(video.last_secs, DoubleNear(5, 0.05));
  const json::Value sidecar = library.read_json(*library.store.sidecar_path(capture.id));
  const json::Value& media = sidecar["media"];
  EXPECT_EQ(json::write(media["codec"]), R"("h264")");
  EXPECT_EQ(json::write(media["width"]), "1920");
  EXPECT_EQ(json::write(media["duration_secs"]), "5.0");
  EXPECT_EQ(json::write(media["time_map"]["segments"]),
            R"([{"end_secs":3.0,"kind":"play","start_secs":0.0},{"end_secs":4.0,"kind":"pause","start_secs":3.0},)"
            R"({"end_secs":6.0,"kind":"play","start_secs":4.0}])");
}

TEST_F(RecordingTest, OneRecordingAtATimeAndNothingToPauseWhenIdle) {
  EXPECT_EQ(recordings.pause_recording().error().text(), "no recording in progress");
  EXPECT_EQ(recordings.resume_recording().error().text(), "no recording in progress");
  EXPECT_EQ(recordings.stop_recording().error().text(), "no recording in progress");
  EXPECT_EQ(recordings.recording_status(), std::nullopt);
  start();
  EXPECT_EQ(recordings.start_recording_with_channels(display, std::nullopt).error().text(),
            "a recording is already in progress");
  EXPECT_EQ(recordings.recording_activity()->source_id, display);
  EXPECT_THAT(recordings.start_recording_with_channels("display:999", std::nullopt).error().text(),
              HasSubstr("already"));
}

// What hears of a start or a stop may stop or start a recording itself: both tell of their change with no lock held,
// and in the order of the changes.
TEST_F(RecordingTest, AListenerOfAStartOrAStopMayStopOrStartARecording) {
  testing::EventLog events(hub_);
  std::future<Result<captures::Capture>> stopped;
  std::future<Result<RecordingStatus>> restarted;
  bool stop_asked = false;
  bool start_asked = false;
  const auto done = [](const auto& call) {
    return eventually([&] { return call.wait_for(0s) == std::future_status::ready; }, 10s);
  };
  const auto pictured = [&] {
    return eventually([&] {
      const auto status = recordings.recording_status();
      return status && status->frames > 0;
    });
  };
  const Subscription listening = hub_.events().listen([&](std::string_view name, std::string_view payload) {
    if (name != "recording:changed") return;
    if (payload == R"({"recording":true})" && !std::exchange(stop_asked, true)) {
      EXPECT_TRUE(pictured());
      stopped = std::async(std::launch::async, [&] { return recordings.stop_recording(); });
      EXPECT_TRUE(done(stopped)) << "the stop waited for the start that told of it";
    } else if (payload == R"({"recording":false})" && !std::exchange(start_asked, true)) {
      restarted = std::async(std::launch::async,
                             [&] { return recordings.start_recording_with_channels(display, std::nullopt); });
      EXPECT_TRUE(done(restarted)) << "the start waited for the stop that told of it";
    }
  });
  must(recordings.start_recording_with_channels(display, std::nullopt));
  EXPECT_EQ(must(stopped.get()).status, captures::CaptureStatus::ready);
  must(restarted.get());
  ASSERT_TRUE(pictured());
  must(recordings.stop_recording());
  EXPECT_THAT(
      events.take(),
      ::testing::ElementsAre(R"(recording:changed {"recording":true})", R"(recording:changed {"recording":false})",
                             R"(recording:changed {"recording":true})", R"(recording:changed {"recording":false})"));
}

TEST_F(RecordingTest, AnUnknownSourceFailsTheStartAndLeavesNothingRunning) {
  const auto started = recordings.start_recording_with_channels("display:999", std::nullopt);
  ASSERT_FALSE(started);
  EXPECT_THAT(started.error().text(), HasSubstr("recording capture failed: "));
  EXPECT_FALSE(recordings.is_recording());
  // Nothing of it stays behind, for the next start to show as a recording that plays nothing.
  const fs::path pending = library.root() / captures::CaptureStore::kPending;
  EXPECT_TRUE(!fs::exists(pending) || fs::is_empty(pending));
  recordings.resume_pending_exports();
  EXPECT_TRUE(must(library.store.list_captures()).empty());
}

TEST_F(RecordingTest, ARegionIsCroppedByTheExport) {
  start(Rect{0.25, 0.25, 0.5, 0.5});
  play(3);
  const captures::Capture saved = must(recordings.stop_recording());
  EXPECT_EQ(saved.status, captures::CaptureStatus::processing);
  const captures::Capture capture = library.ready(saved.id);
  const Decoded video = decode(capture.path);
  EXPECT_EQ(video.width, 960);
  EXPECT_EQ(video.height, 540);
  // Each picture keeps its moment, however far apart the frames came.
  const Decoded source = decode(library.root() / captures::CaptureStore::kSources / (saved.id + ".mp4"));
  EXPECT_EQ(video.frames, source.frames);
  EXPECT_THAT(video.last_secs, DoubleNear(source.last_secs, 0.001));
}

/// Lines of small dark marks on a light page, as a screen of text shows, moved up by `scrolled` rows.
capture::FramePtr page_of_text(std::uint32_t width, std::uint32_t height, std::uint32_t scrolled = 0) {
  auto frame = std::make_shared<capture::RawFrame>();
  frame->format = capture::CaptureFormat::nv12;
  frame->width = width;
  frame->height = height;
  frame->bytes.assign(frame->chroma_offset() + frame->stride() * height / 2, 128);
  for (std::uint32_t row = 0; row < height; ++row) {
    const std::uint32_t line = row + scrolled;
    for (std::uint32_t column = 0; column < width; ++column) {
      // Two-pixel strokes in lines of 12 rows with 6 blank ones between them.
      const std::uint32_t hash = ((column / 2) * 73856093U) ^ ((line / 2) * 19349663U);
      const bool ink = line % 18 < 12 && (hash >> 7) % 3 == 0;
      frame->bytes[row * frame->stride() + column] = ink ? 40 : 225;
    }
  }
  return frame;
}

// A still screen gives the recorder one frame a second, each a key frame; a moving one gives many. Either way each
// picture must come out of the file as it went in, the last as sharp as the first.
TEST(Recorder, EachPictureKeepsItsDetailOnAStillScreenAndAMovingOne) {
  constexpr std::uint32_t kWidth = 640;
  constexpr std::uint32_t kHeight = 360;
  /// A frame's moment in seconds, and how far the page has scrolled in it.
  using Moment = std::pair<double, std::uint32_t>;
  // The recorder keeps the last 60 frames that its encoder has not taken yet: each case pushes fewer.
  std::vector<std::pair<const char*, std::vector<Moment>>> cases{{"still for 30 seconds", {}},
                                                                 {"scrolling, then still for 20 seconds", {}}};
  for (int second = 0; second <= 30; ++second) cases[0].second.emplace_back(second, 0);
  for (std::uint32_t frame = 0; frame < 36; ++frame) cases[1].second.emplace_back(frame / 60.0, 2 * frame);
  for (int second = 1; second <= 21; ++second) cases[1].second.emplace_back(second, 70);
  const fsutil::TempDir folder = testing::temp_dir();
  for (const auto& [name, moments] : cases) {
    SCOPED_TRACE(name);
    const fs::path file = folder.path() / "recording.mp4";
    auto recorder = must(Recorder::open(file));
    std::vector<capture::FramePtr> shown;
    for (const auto& [secs, scrolled] : moments) {
      // What does not move is the same frame again, as the recording pushes its last one on a still screen.
      const bool same = !shown.empty() && scrolled == moments[shown.size() - 1].second;
      shown.push_back(same ? shown.back() : page_of_text(kWidth, kHeight, scrolled));
      recorder->push(shown.back(), secs);
    }
    must(recorder->finish(moments.back().first + 1));

    // The recording, and the middle quarter of it that an export of an area makes anew from it.
    const captures::PendingExport area{.capture_id = "area",
                                       .source = file,
                                       .output = folder.path() / "area.mp4",
                                       .partial = folder.path() / "area.mp4.partial",
                                       .crop = Rect{0.25, 0.25, 0.5, 0.5},
                                       .width = kWidth,
                                       .height = kHeight};
    must(export_video(area));
    for (const auto& [made, part] : {std::pair(file, Rect{0, 0, kWidth, kHeight}),
                                     std::pair(area.output, Rect{kWidth / 4, kHeight / 4, kWidth / 2, kHeight / 2})}) {
      SCOPED_TRACE(made.filename().string());
      const std::vector<Luma> pictures = decode_luma(made);
      ASSERT_GE(pictures.size(), moments.size());
      double first = 0;
      double worst = 99;
      double worst_secs = 0;
      for (std::size_t index = 0; index < moments.size(); ++index) {
        SCOPED_TRACE(fmt::format("the picture at {:.3f} s", moments[index].first));
        ASSERT_NEAR(pictures[index].secs, moments[index].first, 0.001);
        ASSERT_EQ(pictures[index].width, static_cast<int>(part.width));
        std::vector<std::uint8_t> expected;
        for (auto row = static_cast<std::size_t>(part.y); row < static_cast<std::size_t>(part.y + part.height); ++row) {
          const auto* line = shown[index]->bytes.data() + row * shown[index]->stride();
          expected.insert(expected.end(), line + static_cast<std::size_t>(part.x),
                          line + static_cast<std::size_t>(part.x + part.width));
        }
        const double seen = likeness(pictures[index].values, expected);
        if (index == 0) first = seen;
        if (seen < worst) std::tie(worst, worst_secs) = std::tuple(seen, moments[index].first);
      }
      // The encoder's loss on such a page, as the first picture shows it, stays what it was to the end.
      EXPECT_GT(first, 30);
      EXPECT_GT(worst, first - 3) << "at " << worst_secs << " s, against " << first << " dB at the start";
    }
  }
}

// A recording of this program's whose second and third pictures share one time in the file, as pictures that came
// closer than its clock counts do.
TEST(VideoExport, PicturesThatShareATimeAreExportedWholeAndCropped) {
  const fsutil::TempDir folder = testing::temp_dir();
  const fs::path source = SAME_TIME_VIDEO;
  const Decoded original = decode(source);
  for (const std::optional<Rect> crop : {std::optional<Rect>(), std::optional(Rect{0.25, 0.25, 0.5, 0.5})}) {
    SCOPED_TRACE(crop ? "cropped" : "whole");
    const captures::PendingExport pending{.capture_id = "same-time",
                                          .source = source,
                                          .output = folder.path() / "out.mp4",
                                          .partial = folder.path() / "out.mp4.partial",
                                          .crop = crop,
                                          .width = static_cast<std::uint32_t>(original.width),
                                          .height = static_cast<std::uint32_t>(original.height)};
    must(export_video(pending));
    const Decoded exported = decode(pending.output);
    EXPECT_EQ(exported.frames, original.frames);
    EXPECT_EQ(exported.width, crop ? original.width / 2 : original.width);
    EXPECT_THAT(exported.last_secs, DoubleNear(original.last_secs, 0.001));
  }
}

TEST_F(RecordingTest, AStopAfterAnArmedStartOpensTheVideoOnceItIsMade) {
  PanelCalls panel;
  const Subscription connected = hub_.ports().huds.connect(panel);
  using Ids = std::vector<std::string>;

  start();
  play(1);
  const captures::Capture plain = must(recordings.stop_recording());
  EXPECT_EQ(panel.announced.copy(), Ids{plain.id});
  EXPECT_EQ(panel.opened.copy(), Ids{}) << "only an armed start with the player asked for opens it";

  start();
  recordings.set_open_player(true);
  play(1);
  const captures::Capture whole = must(recordings.stop_recording());
  ASSERT_EQ(whole.status, captures::CaptureStatus::ready);
  EXPECT_EQ(panel.opened.copy(), Ids{whole.id}) << "a video with nothing to export opens at once";
  EXPECT_FALSE(recordings.opens_player()) << "the stop clears it";

  start(Rect{0.25, 0.25, 0.5, 0.5});
  recordings.set_open_player(true);
  play(1);
  const captures::Capture cropped = must(recordings.stop_recording());
  EXPECT_EQ(cropped.status, captures::CaptureStatus::processing);
  ASSERT_TRUE(eventually([&] { return panel.opened.copy().size() == 2; }, 60s));
  EXPECT_EQ(must(library.store.capture(cropped.id)).status, captures::CaptureStatus::ready)
      << "it opens once its video is there";
  EXPECT_EQ(panel.opened.copy(), (Ids{whole.id, cropped.id}));
  EXPECT_EQ(panel.announced.copy(), (Ids{plain.id, whole.id, cropped.id}));

  // A flag left from before is no part of the next recording.
  recordings.set_open_player(true);
  start();
  play(1);
  must(recordings.stop_recording());
  EXPECT_EQ(panel.opened.copy().size(), 2u);
}

// A stream that runs faster than the video, as one that a viewer watches, brings frames before their turn: the newest
// waits for it, so that the video keeps at most 30 pictures a second and still the last change.
TEST_F(RecordingTest, AFrameThatComesBeforeItsTurnIsInTheVideoWhenItsTurnComes) {
  constexpr testing::Colour kChanged = 0x0000ff;
  const auto window = show_a_window();
  start();
  const auto first = recordings.recording_status()->frames;
  clock_.advance(10ms);
  window->paint({0, 0, kPictured.width, kPictured.height}, kChanged);
  ASSERT_TRUE(eventually([&] {
    auto grabbed = sources().grab_frame_with(display, {.format = capture::CaptureFormat::bgra});
    if (!grabbed) return false;
    const auto view = (*grabbed)->as_bgra();
    return view && view->bytes[(static_cast<std::size_t>(kPictured.y + 120) * view->width + 260) * 4] == 0xff;
  }));
  EXPECT_EQ(recordings.recording_status()->frames, first) << "a hundredth of a second after the first picture";
  clock_.advance(30ms);
  ASSERT_TRUE(eventually([&] { return recordings.recording_status()->frames > first; }));
  const captures::Capture capture = must(recordings.stop_recording());

  const std::vector<Luma> pictures = decode_luma(capture.path);
  ASSERT_GE(pictures.size(), 2u);
  EXPECT_NEAR(pictures[1].secs, 0.04, 0.001);
  const auto inside = [](const Luma& picture) {
    return picture.values[static_cast<std::size_t>(kPictured.y + 120) * picture.width + 260];
  };
  EXPECT_GT(inside(pictures[0]), inside(pictures[1]) + 20) << "red, then blue";
}

TEST_F(RecordingTest, ARecordingStillRunningAtExitIsSavedIntoTheLibrary) {
  {
    Recordings leaving(hub_, session_services());
    leaving.set_capture_store(library.store);
    must(leaving.start_recording_with_channels(display, Rect{0.25, 0.25, 0.5, 0.5}));
    ASSERT_TRUE(eventually([&] { return leaving.recording_status()->frames > 0; }));
    clock_.advance(1s);
    ASSERT_TRUE(eventually([&] { return leaving.recording_status()->frames > 1; }));
  }
  const auto listed = must(library.store.list_captures());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].status, captures::CaptureStatus::processing);
  EXPECT_TRUE(fs::is_empty(library.root() / captures::CaptureStore::kPending));
  // Its crop is made at the next start.
  recordings.resume_pending_exports();
  EXPECT_EQ(decode(library.ready(listed[0].id).path).width, 960);
}

TEST_F(RecordingTest, WhatACrashLeavesIsSavedAtTheNextStart) {
  start();
  play(6);
  const fs::path crashed = crashed_copy(3);
  const captures::Capture stopped = must(recordings.stop_recording());

  recordings.resume_pending_exports();
  const auto listed = must(library.store.list_captures());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_FALSE(fs::exists(crashed));
  EXPECT_FALSE(fs::exists(RecordingSession::marker_for(crashed)));
  const auto adopted = std::ranges::find_if(listed, [&](const auto& capture) { return capture.id != stopped.id; });
  ASSERT_NE(adopted, listed.end());
  EXPECT_EQ(adopted->media_type, stopped.media_type);
  EXPECT_EQ(adopted->status, captures::CaptureStatus::ready);
  const Decoded played = decode(adopted->path);
  EXPECT_GE(played.last_secs, 3);
  // Listed as long as it plays: up to the end of its last picture, which shows for the second until the next.
  ASSERT_TRUE(adopted->duration_secs);
  EXPECT_THAT(*adopted->duration_secs, DoubleNear(played.last_secs + 1, 0.05));
  const json::Value sidecar = library.read_json(*library.store.sidecar_path(adopted->id));
  EXPECT_EQ(sidecar["media"]["duration_secs"].as_number(), adopted->duration_secs);
}

/// Saves the recording in a child process that is killed as soon as the recording's file leaves `.pending`, that is
/// once it is moved into its capture, before the capture is described. The poster is large, so that its write keeps the
/// description well behind the kill.
void save_killed_after_the_move(const captures::CaptureStore& store, const RecordingSession::Finished& finished) {
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, finished.file.parent_path().c_str(), IN_MOVED_FROM), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::thread([&] {
      alignas(inotify_event) char events[4096];
      for (;;) {
        const ssize_t got = ::read(watch, events, sizeof events);
        for (ssize_t at = 0; at < got;) {
          const auto* event = reinterpret_cast<const inotify_event*>(events + at);
          if (event->len > 0 && finished.file.filename() == event->name) ::raise(SIGKILL);
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
      }
    }).detach();
    const std::string poster(128 << 20, 'p');
    (void)RecordingSession::save_into(store, finished.file, poster, finished.meta);
    ::_exit(0);
  }
  ::close(watch);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not killed";
}

/// Saves the recording in a child process, traced, that is killed as it calls to move the recording out of
/// `.pending`, before the call runs: its sounds have been moved into the capture, the recording has not.
void save_killed_before_the_move(const captures::CaptureStore& store, const RecordingSession::Finished& finished) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::raise(SIGSTOP);
    (void)RecordingSession::save_into(store, finished.file, finished.poster_png, finished.meta);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  ASSERT_EQ(::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL), 0);
  const int memory = ::open(fmt::format("/proc/{}/mem", child).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(memory, 0);
  // The name that a call to rename passes first, when it is the recording's.
  const std::string& wanted = finished.file.native();
  const auto moves_the_recording = [&](std::uint64_t from) {
    std::string name(wanted.size() + 1, '\0');
    return ::pread(memory, name.data(), name.size(), static_cast<off_t>(from)) == static_cast<ssize_t>(name.size()) &&
           name == wanted + '\0';
  };
  bool killed = false;
  for (int signal = 0; !killed;) {
    ASSERT_EQ(::ptrace(PTRACE_SYSCALL, child, nullptr, signal), 0);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << "the save ended before it moved the recording";
    signal = WSTOPSIG(status) == (SIGTRAP | 0x80) ? 0 : WSTOPSIG(status);
    __ptrace_syscall_info call{};
    if (signal != 0 || ::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof call, &call) <= 0 ||
        call.op != PTRACE_SYSCALL_INFO_ENTRY) {
      continue;
    }
    const std::uint64_t nr = call.entry.nr;
    const bool renames = nr == SYS_rename || nr == SYS_renameat || nr == SYS_renameat2;
    if (renames && moves_the_recording(nr == SYS_rename ? call.entry.args[0] : call.entry.args[1])) {
      ::kill(child, SIGKILL);
      killed = true;
    }
  }
  ::close(memory);
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
}

/// Whether two pictures show the same: all but a few of their squares of 64 pixels as bright, each within a few
/// steps, as a picture decoded from the recording is beside the screenshot that it was recorded from.
bool look_alike(const image::RgbaImage& one, const image::RgbaImage& other) {
  if (one.width != other.width || one.height != other.height) return false;
  constexpr std::size_t kSide = 64;
  std::size_t squares = 0;
  std::size_t apart = 0;
  for (std::size_t top = 0; top + kSide <= one.height; top += kSide) {
    for (std::size_t left = 0; left + kSide <= one.width; left += kSide) {
      double difference = 0;
      for (std::size_t y = top; y < top + kSide; ++y) {
        for (std::size_t x = left; x < left + kSide; ++x) {
          for (std::size_t channel = 0; channel < 3; ++channel) {
            difference += static_cast<double>(one.bytes[one.offset(x, y) + channel]) -
                          static_cast<double>(other.bytes[other.offset(x, y) + channel]);
          }
        }
      }
      ++squares;
      if (std::abs(difference) / (kSide * kSide * 3) > 12) ++apart;
    }
  }
  return squares > 0 && apart * 100 <= squares;
}

/// The capture's poster shows what the recording began with, the window on the screen: the screen as the save would
/// have taken it.
void expect_its_poster(const captures::Capture& capture, const RecordingSession::Finished& finished) {
  ASSERT_TRUE(capture.poster) << "no poster";
  ASSERT_TRUE(finished.poster_png);
  const auto poster = image::decode_rgba_png(must(fsutil::read_file(*capture.poster)));
  const auto screen = image::decode_rgba_png(*finished.poster_png);
  ASSERT_TRUE(poster && screen);
  EXPECT_EQ(poster->width, screen->width);
  EXPECT_EQ(poster->height, screen->height);
  EXPECT_TRUE(look_alike(*poster, *screen)) << "the poster is not the recording's first picture";
  const std::uint8_t* inside = poster->bytes.data() + poster->offset(static_cast<std::size_t>(kPictured.x + 160),
                                                                     static_cast<std::size_t>(kPictured.y + 120));
  EXPECT_GT(inside[0], 200);
  EXPECT_LT(inside[1], 60);
  EXPECT_LT(inside[2], 60) << "the window is not where the poster shows the screen";
}

// Killed after the recording is moved into its capture and before the capture is described, a save leaves what the
// recording kept beside its file: the next start describes the capture from it, as the save would have, rather than
// listing a video without its length, its time line and its tracks. Whole, the recording goes straight into its
// folder; cropped, it waits in ".sources" for its export.
TEST_F(RecordingTest, ARecordingKilledBeforeItsCaptureIsDescribedIsDescribedAtTheNextStart) {
  const auto window = show_a_window();
  for (const std::optional<Rect> crop : {std::optional<Rect>(), std::optional<Rect>(Rect{0.25, 0.25, 0.5, 0.5})}) {
    SCOPED_TRACE(crop ? "cropped" : "whole");
    const fs::path file = library.store.reserve_recording_path();
    auto session = must(RecordingSession::start(session_services(), Target{display, crop}, file, {}));
    ASSERT_TRUE(eventually([&] { return session->status().frames > 0; }));
    for (int second = 0; second < 2; ++second) {
      const auto before = session->status().frames;
      clock_.advance(1s);
      ASSERT_TRUE(eventually([&] { return session->status().frames > before; }));
    }
    session->pause();
    clock_.advance(1s);
    session->resume();
    clock_.advance(500ms);
    ASSERT_TRUE(eventually([&] { return fs::exists(RecordingSession::journal_for(file)); }));
    const RecordingSession::Finished finished = must(session->stop());
    session.reset();

    save_killed_after_the_move(library.store, finished);
    ASSERT_FALSE(fs::exists(file));
    // The status names the capture that the recording went into, undescribed.
    const auto marker = must(json::read<RecordingMarker>(library.read(RecordingSession::marker_for(file))));
    ASSERT_TRUE(marker.capture_id);
    const std::string id = *marker.capture_id;
    const fs::path moved =
        crop ? library.root() / captures::CaptureStore::kSources / (id + ".mp4") : library.root() / id / (id + ".mp4");
    ASSERT_TRUE(fs::exists(moved)) << "the kill came before the move";
    ASSERT_FALSE(library.store.sidecar_path(id)) << "the kill came after the description";

    recordings.resume_pending_exports();
    const captures::Capture capture = library.ready(id);
    EXPECT_EQ(capture.id, id);
    ASSERT_TRUE(capture.duration_secs);
    EXPECT_DOUBLE_EQ(*capture.duration_secs, finished.meta.duration_secs);
    EXPECT_EQ(decode(capture.path).width, crop ? 960 : 1920);
    const json::Value sidecar = library.read_json(*library.store.sidecar_path(id));
    EXPECT_EQ(sidecar["media"]["time_map"]["segments"],
              velnor::testing::parse_json(finished.meta.time_map.segments.text))
        << "with its pause";
    EXPECT_EQ(sidecar["media"]["crop"], velnor::testing::parse_json(json::write(crop)));
    EXPECT_EQ(sidecar["context"]["window_title"], velnor::testing::parse_json(json::write(finished.meta.window_title)));
    for (const captures::FileTrack& track : finished.meta.file_tracks) {
      EXPECT_EQ(json::write(sidecar["tracks"][track.name]["file"]),
                fmt::format(R"("tracks/{}.{}")", id, track.file_suffix));
    }
    EXPECT_FALSE(finished.meta.file_tracks.empty()) << "the pointer's positions at least";
    EXPECT_TRUE(fs::is_empty(library.root() / captures::CaptureStore::kPending)) << "what was kept goes once used";
    expect_its_poster(capture, finished);
    must(library.store.delete_capture(id));
  }
}

// Killed after its sounds were moved into its capture and before the recording was, a save leaves the recording
// where it was, its status naming the capture: the next start goes on with that save, into that capture, with its
// sounds, rather than saving the recording again as a new capture without them and leaving the first unlisted.
TEST_F(RecordingTest, ARecordingKilledBetweenItsSoundsMoveAndItsOwnGoesIntoItsCaptureAtTheNextStart) {
  const auto window = show_a_window();
  process::Child played = tone(440, "speakers");
  const fs::path file = library.store.reserve_recording_path();
  auto session =
      must(RecordingSession::start(session_services(), Target{display, std::nullopt}, file, {.system_audio = true}));
  const fs::path sound = RecordingSession::sound_file_for(file, captures::annot::AudioChannelKind::system);
  ASSERT_TRUE(eventually([&] { return session->status().frames > 0 && written_secs(sound) > 1; }, 20s));
  for (int second = 0; second < 2; ++second) {
    const auto before = session->status().frames;
    clock_.advance(1s);
    ASSERT_TRUE(eventually([&] { return session->status().frames > before; }));
  }
  ASSERT_TRUE(eventually([&] { return fs::exists(RecordingSession::journal_for(file)); }));
  const RecordingSession::Finished finished = must(session->stop());
  session.reset();
  ASSERT_EQ(finished.meta.audio_channels.size(), 1u);

  save_killed_before_the_move(library.store, finished);
  const auto marker = must(json::read<RecordingMarker>(library.read(RecordingSession::marker_for(file))));
  ASSERT_TRUE(marker.capture_id);
  const std::string id = *marker.capture_id;
  const fs::path moved = library.root() / captures::CaptureStore::kSources / (id + ".sys.wav");
  ASSERT_TRUE(fs::exists(moved)) << "the kill came before the sound's move";
  ASSERT_FALSE(fs::exists(sound));
  ASSERT_TRUE(fs::exists(file)) << "the kill came after the recording's move";
  const auto heard = decode_sound(moved, "wavparse");

  recordings.resume_pending_exports();
  const auto listed = must(library.store.list_captures());
  ASSERT_EQ(listed.size(), 1u) << "one capture, the one that the save had begun";
  EXPECT_EQ(listed[0].id, id);
  const captures::Capture capture = library.ready(id);
  ASSERT_TRUE(capture.duration_secs);
  EXPECT_DOUBLE_EQ(*capture.duration_secs, finished.meta.duration_secs);
  EXPECT_EQ(decode(capture.path).width, 1920);
  const json::Value sidecar = library.read_json(*library.store.sidecar_path(id));
  EXPECT_EQ(
      json::write(sidecar["media"]["audio_channels"]),
      fmt::format(R"([{{"kind":"system","start_secs":{}}}])", json::write(finished.meta.audio_channels[0].start_secs)));
  for (const captures::FileTrack& track : finished.meta.file_tracks) {
    EXPECT_EQ(json::write(sidecar["tracks"][track.name]["file"]),
              fmt::format(R"("tracks/{}.{}")", id, track.file_suffix));
  }
  const auto mixed = decode_sound(capture.path, "qtdemux name=demux demux.audio_0 ! aacparse ! avdec_aac");
  ASSERT_GT(heard.size(), 48000u);
  EXPECT_NEAR(static_cast<double>(mixed.size()), static_cast<double>(heard.size()), 4800) << "its sound is in it";
  EXPECT_GT(tone_share(mixed, 440), 0.5);
  expect_its_poster(capture, finished);
  EXPECT_TRUE(fs::is_empty(library.root() / captures::CaptureStore::kPending)) << "what was kept goes once used";
}

/// The median brightness of the top rows of a picture, rows of `stride` bytes, where the test's desktop shows only its
/// ground.
int ground_luma(std::span<const std::uint8_t> values, std::size_t width, std::size_t stride) {
  std::vector<std::uint8_t> top;
  for (std::size_t row = 0; row < 64; ++row) {
    top.insert(top.end(), values.begin() + static_cast<std::ptrdiff_t>(row * stride),
               values.begin() + static_cast<std::ptrdiff_t>(row * stride + width));
  }
  std::ranges::nth_element(top, top.begin() + static_cast<std::ptrdiff_t>(top.size() / 2));
  return top[top.size() / 2];
}

// A recording that leaves out the host's own windows paints the desktop's ground itself, in the colour that the screen
// shows where no window is. An overlay just mapped holds an opaque copy of what was below it until its page is drawn,
// and hid the ground at every place looked at: the ground stayed black for the whole recording, where the screen and
// a screenshot showed it grey, until something else on the screen moved.
TEST_F(RecordingTest, ADisplaysGroundIsRecordedAsTheScreenShowsItBesideTheHostsOverlay) {
  platform::ProtectedWindows protected_windows;
  restart(must(platform::open_screen_system(&protected_windows)));
  const Rect bounds = *services_->geometry().source_rect(display);
  testing::TestWindow overlay({.bounds = bounds, .popup = true, .translucent = true});
  overlay.paint({0, 0, bounds.width, bounds.height}, 0x3060c0);
  protected_windows.add(overlay.number());
  Recordings recording{hub_, session_services()};
  recording.set_capture_store(library.store);
  must(recording.start_recording_with_channels(display, std::nullopt));
  ASSERT_TRUE(eventually([&] { return recording.recording_status()->frames > 0; }));
  // The pictures that the recording is given, as it shares its capture.
  Guarded<capture::FramePtr> latest;
  const auto watched = sources().subscribe_capture_unchecked(display, {.fps = 60, .format = capture::preferred_video()},
                                                             [&](capture::FramePtr frame) {
                                                               latest.exchange(std::move(frame));
                                                               return true;
                                                             });
  ASSERT_TRUE(watched);

  // The overlay's page is drawn, clear: the screen shows the ground again, and the recording must too, though nothing
  // else on the screen changes.
  overlay.fill(0);
  // The screen shows the overlay's colour until the display's compositor has painted the window again.
  capture::FramePtr shot;
  ASSERT_TRUE(eventually([&] {
    auto grabbed = sources().grab_frame_with(display, {.format = capture::CaptureFormat::bgra});
    if (!grabbed) return false;
    shot = *std::move(grabbed);
    const std::uint8_t* corner = shot->bytes.data();
    return (corner[2] << 16 | corner[1] << 8 | corner[0]) != 0x3060c0;
  })) << "the screen never showed the ground again";
  const image::BgraView view = must(shot->as_bgra());
  std::vector<std::uint8_t> shot_luma;
  for (std::size_t pixel = 0; pixel < std::size_t{64} * view.width; ++pixel) {
    const std::uint8_t* bgra = view.bytes.data() + pixel * 4;
    // As the recording takes it: BT.601, in the studio range.
    shot_luma.push_back(
        static_cast<std::uint8_t>(std::lround(16 + (65.481 * bgra[2] + 128.553 * bgra[1] + 24.966 * bgra[0]) / 255)));
  }
  const int ground = ground_luma(shot_luma, view.width, view.width);
  ASSERT_GT(ground, 40) << "the test's desktop shows a ground lighter than black";
  const auto recorded = [&] {
    const capture::FramePtr frame = latest.copy();
    return frame ? ground_luma(frame->bytes, frame->width, frame->stride()) : -1;
  };
  EXPECT_TRUE(eventually([&] { return std::abs(recorded() - ground) <= 3; }))
      << "the recording's ground is " << recorded() << ", the screenshot's " << ground;

  const auto shown = recording.recording_status()->frames;
  clock_.advance(1s);
  ASSERT_TRUE(eventually([&] { return recording.recording_status()->frames > shown; }));
  const captures::Capture capture = must(recording.stop_recording());
  const std::vector<Luma> pictures = decode_luma(capture.path);
  ASSERT_FALSE(pictures.empty());
  const Luma& last = pictures.back();
  EXPECT_NEAR(ground_luma(last.values, last.width, last.width), ground, 3) << "in the file";
}

// A recording is titled as a screenshot is, by the application and window in front of what it records when it began,
// whether it was stopped or is found after a crash: without them its title was its file's name.
TEST_F(RecordingTest, ARecordingIsTitledByTheWindowInFrontOfItsSourceAlsoAfterACrash) {
  const testing::TestWindow window({.title = "Quarterly plan", .app = "Planner"});
  ASSERT_TRUE(eventually([&] { return shots::source_context(services_->geometry(), display).second.has_value(); }));
  start();
  play(3);
  const fs::path crashed = crashed_copy(1);
  const captures::Capture stopped = must(recordings.stop_recording());
  EXPECT_EQ(stopped.suggested_title, "Planner — Quarterly plan");

  recordings.resume_pending_exports();
  const auto listed = must(library.store.list_captures());
  ASSERT_EQ(listed.size(), 2u);
  for (const captures::Capture& capture : listed) {
    EXPECT_EQ(capture.suggested_title, "Planner — Quarterly plan") << capture.id;
    const auto context = must(library.store.capture_context(capture.id));
    EXPECT_EQ(context.app, "Planner");
    EXPECT_EQ(context.window_title, "Quarterly plan");
  }
}

// Killed before its first second of pictures was whole, a recording's file holds nothing that plays; its status is
// beside it from the start all the same, so that the next start adopts it into the library, where it can be seen and
// thrown away, rather than leaving it behind unseen.
TEST_F(RecordingTest, ARecordingCutShortInItsFirstSecondIsAdoptedAtTheNextStart) {
  must(recordings.start_recording_with_channels(display, std::nullopt));
  const fs::path file = writing();
  ASSERT_TRUE(fs::exists(RecordingSession::marker_for(file))) << "there as soon as the recording is";
  const fs::path early = file.parent_path() / "recording-early.mp4";
  fs::copy_file(file, early);
  fs::copy_file(RecordingSession::marker_for(file), RecordingSession::marker_for(early));
  ASSERT_TRUE(eventually([&] { return recordings.recording_status()->frames > 0; }));
  const captures::Capture stopped = must(recordings.stop_recording());

  recordings.resume_pending_exports();
  const auto listed = must(library.store.list_captures());
  ASSERT_EQ(listed.size(), 2u);
  const auto adopted = std::ranges::find_if(listed, [&](const auto& capture) { return capture.id != stopped.id; });
  ASSERT_NE(adopted, listed.end());
  const json::Value sidecar = library.read_json(*library.store.sidecar_path(adopted->id));
  EXPECT_EQ(json::write(sidecar["media"]["duration_secs"]), "0.0") << "nothing of it plays";
  EXPECT_TRUE(fs::is_empty(library.root() / captures::CaptureStore::kPending));
}

TEST_F(RecordingTest, WhatARecordingKeptBesideItsFileGoesAtTheNextStartOnceTheFileIsSaved) {
  // The program ended after the recording was saved into the library and before these were removed.
  const fs::path pending = library.root() / captures::CaptureStore::kPending;
  fs::create_directories(pending);
  const fs::path saved = pending / "recording-saved.mp4";
  const fs::path other = pending / "recording-notes.txt";
  for (const fs::path& left : {RecordingSession::marker_for(saved), RecordingSession::journal_for(saved),
                               RecordingSession::keys_for(saved), other})
    ASSERT_TRUE(fsutil::write_atomic(left, "{}"));

  recordings.resume_pending_exports();
  EXPECT_TRUE(must(library.store.list_captures()).empty());
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(pending)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"recording-notes.txt"}) << "only what no recording keeps stays";
}

TEST_F(RecordingTest, TheSystemsSoundAndTheMicrophoneAreKeptAndMixedIntoTheVideo) {
  // A microphone as the default input: its source is no monitor, so the system's sound must be found by the output.
  run({"pactl", "load-module", "module-null-sink", "sink_name=room"});
  run({"pactl", "load-module", "module-remap-source", "master=room.monitor", "source_name=microphone"});
  run({"pactl", "set-default-source", "microphone"});
  process::Child played = tone(440, "speakers");
  process::Child spoken = tone(880, "room");
  must(recordings.set_recording_audio({.microphone = true, .system_audio = true}));

  start();
  using Kind = captures::annot::AudioChannelKind;
  const auto seen = [&](Kind kind) { return written_secs(RecordingSession::sound_file_for(writing(), kind)); };
  play(1);
  constexpr double kSeenSecs = 1.5;
  ASSERT_TRUE(eventually([&] { return seen(Kind::system) > kSeenSecs && seen(Kind::microphone) > kSeenSecs; }, 20s));
  play(2);
  const captures::Capture saved = must(recordings.stop_recording());
  EXPECT_EQ(saved.status, captures::CaptureStatus::processing);
  const captures::Capture capture = library.ready(saved.id);

  const fs::path sources = library.root() / captures::CaptureStore::kSources;
  const auto system = decode_sound(sources / (saved.id + ".sys.wav"), "wavparse");
  const auto microphone = decode_sound(sources / (saved.id + ".mic.wav"), "wavparse");
  // Each file holds its own tone in each tenth of a second, and never the other's, for at least what was seen coming.
  EXPECT_GE(system.size(), kSeenSecs * 48000);
  EXPECT_GE(microphone.size(), kSeenSecs * 48000);
  EXPECT_THAT(tenths_outside(system, 440, {.above = 0.5}), IsEmpty());
  EXPECT_THAT(tenths_outside(system, 880, {.below = 0.05}), IsEmpty()) << "the microphone is not in the system's sound";
  EXPECT_THAT(tenths_outside(microphone, 880, {.above = 0.5}), IsEmpty());
  EXPECT_THAT(tenths_outside(microphone, 440, {.below = 0.05}), IsEmpty());

  // The video holds each sound from where it began, for as long as it lasted; the encoder's few milliseconds of delay
  // fall within the tenth left at each end.
  const json::Value sidecar = library.read_json(*library.store.sidecar_path(capture.id));
  const json::Value& channels = sidecar["media"]["audio_channels"];
  ASSERT_EQ(channels.get_if<json::Array>()->size(), 2u);
  EXPECT_EQ(json::write(channels[0]["kind"]), R"("system")");
  EXPECT_EQ(json::write(channels[1]["kind"]), R"("microphone")");
  const auto mixed = decode_sound(capture.path, "qtdemux name=demux demux.audio_0 ! aacparse ! avdec_aac");
  double end_secs = 0;
  for (const auto& [index, samples, hz] : {std::tuple(0u, &system, 440), std::tuple(1u, &microphone, 880)}) {
    SCOPED_TRACE(hz);
    const std::optional<double> start = channels[index]["start_secs"].as_number();
    ASSERT_TRUE(start);
    const double length = static_cast<double>(samples->size()) / 48000;
    end_secs = std::max(end_secs, *start + length);
    EXPECT_THAT(tenths_outside(mixed, hz, {.below = 0.05}, 0, *start - 0.1), IsEmpty()) << "nothing before its start";
    // Each tenth of the channel's own file is in the video at its place, as loud, with the other sound beside it.
    // Judged against the file rather than a steady tone: on a loaded machine a tone's player can fall silent for a
    // few tens of milliseconds, and the video holds that silence as its file does.
    EXPECT_THAT(tenths_quieter(mixed, *samples, *start, hz), IsEmpty());
  }
  EXPECT_NEAR(static_cast<double>(mixed.size()) / 48000, end_secs, 0.1);
}

TEST_F(RecordingTest, ACrashedRecordingKeepsItsSoundInItsVideo) {
  process::Child played = tone(440, "speakers");
  must(recordings.set_recording_audio({.microphone = false, .system_audio = true}));
  start();
  const fs::path sound = RecordingSession::sound_file_for(writing(), captures::annot::AudioChannelKind::system);
  ASSERT_TRUE(eventually([&] { return written_secs(sound) > 3; }, 20s));
  // Each second of the recording's clock renews the status beside it, which now tells where the sound starts.
  play(5);
  const fs::path marker = RecordingSession::marker_for(writing());
  ASSERT_TRUE(eventually([&] {
    const auto text = fsutil::read_file(marker);
    const auto read = text ? json::read<RecordingMarker>(*text) : std::unexpected(text.error());
    return read && !read->audio_channels.empty();
  }));
  const fs::path crashed = crashed_copy(3);
  EXPECT_EQ(json::write(library.read_json(RecordingSession::marker_for(crashed))["audioChannels"]),
            R"([{"kind":"system","start_secs":0.0}])");
  const double copied =
      written_secs(RecordingSession::sound_file_for(crashed, captures::annot::AudioChannelKind::system));
  // Pictures come once a second of the test's clock, and what a reader finds of the file begins at its first fragment.
  ASSERT_EQ(first_picture_secs(crashed).value_or(-1), 1);
  const captures::Capture stopped = must(recordings.stop_recording());

  recordings.resume_pending_exports();
  EXPECT_FALSE(fs::exists(RecordingSession::sound_file_for(crashed, captures::annot::AudioChannelKind::system)));
  const auto listed = must(library.store.list_captures());
  ASSERT_EQ(listed.size(), 2u);
  const auto adopted = std::ranges::find_if(listed, [&](const auto& capture) { return capture.id != stopped.id; });
  EXPECT_EQ(adopted->status, captures::CaptureStatus::processing) << "its sound leaves an export to make";
  const fs::path retained = library.root() / captures::CaptureStore::kSources / (adopted->id + ".sys.wav");
  const auto kept = decode_sound(retained, "wavparse");
  EXPECT_NEAR(static_cast<double>(kept.size()) / 48000, copied - 1, 0.01) << "its first second goes, as the video's";
  ASSERT_GT(kept.size(), 48000u);
  EXPECT_GT(tone_share(kept, 440), 0.5);
  const std::string head = must(fsutil::read_file_head(retained, 44)).bytes;
  const auto size_at = [&](std::size_t at) {
    std::uint32_t size = 0;
    std::memcpy(&size, head.data() + at, sizeof size);
    return std::uintmax_t{size};
  };
  EXPECT_EQ(size_at(4), fs::file_size(retained) - 8) << "the header tells the sound's true length";
  EXPECT_EQ(size_at(40), fs::file_size(retained) - 44);

  const captures::Capture capture = library.ready(adopted->id);
  EXPECT_GE(decode(capture.path).last_secs, 2);
  const auto mixed = decode_sound(capture.path, "qtdemux name=demux demux.audio_0 ! aacparse ! avdec_aac");
  ASSERT_NEAR(static_cast<double>(mixed.size()), static_cast<double>(kept.size()), 4800);
  EXPECT_GT(tone_share(mixed, 440), 0.5);
  EXPECT_LT(tone_share(mixed, 880), 0.05);
  const json::Value sidecar = library.read_json(*library.store.sidecar_path(capture.id));
  EXPECT_EQ(json::write(sidecar["media"]["audio_channels"]), R"([{"kind":"system","start_secs":0.0}])");
  EXPECT_EQ(json::write(sidecar["media"]["time_map"]["segments"][0]["kind"]), R"("play")");
}

TEST_F(RecordingTest, ASpedUpStretchIsSilentAndTheSoundAfterItMeetsTheVideo) {
  process::Child played = tone(440, "speakers");
  must(recordings.set_recording_audio({.microphone = false, .system_audio = true}));
  start();
  const fs::path sound = RecordingSession::sound_file_for(writing(), captures::annot::AudioChannelKind::system);
  // The recording's clock stands still while the sound comes: a second of it lies at the start of the video.
  ASSERT_TRUE(eventually([&] { return written_secs(sound) > 1; }, 20s));
  recordings.set_recording_timelapse(4);
  const double before = written_secs(sound);
  ASSERT_LT(before, 1.9);
  clock_.advance(8s);
  ASSERT_TRUE(eventually([&] { return recordings.recording_status()->frames > 1; }));
  recordings.set_recording_timelapse(std::nullopt);
  EXPECT_DOUBLE_EQ(recordings.recording_status()->duration_secs, 2) << "eight seconds at four times the speed";
  ASSERT_TRUE(eventually([&] { return written_secs(sound) > 3; }, 20s));
  const captures::Capture saved = must(recordings.stop_recording());

  const fs::path retained = library.root() / captures::CaptureStore::kSources / (saved.id + ".sys.wav");
  const auto samples = decode_sound(retained, "wavparse");
  // The tone stops where the time-lapse began and comes back at the place in the video where it ended.
  struct Run {
    std::size_t from;
    std::size_t to;
  };
  std::vector<Run> silences;
  for (std::size_t at = 48000 / 2, from = at; at <= samples.size(); ++at) {
    if (at < samples.size() && samples[at] == 0) continue;
    if (at - from >= 48000 / 10) silences.push_back({from, at});
    from = at + 1;
  }
  ASSERT_EQ(silences.size(), 1u);
  EXPECT_GE(silences[0].from, 48000u);
  EXPECT_LE(silences[0].from, static_cast<std::size_t>((before + 0.1) * 48000));
  EXPECT_NEAR(static_cast<double>(silences[0].to) / 48000, 2, 0.002);
  ASSERT_GT(samples.size(), silences[0].to + 48000 / 2);
  EXPECT_GT(tone_share({samples.begin() + silences[0].to, samples.begin() + silences[0].to + 48000 / 2}, 440), 0.5);
  const json::Value sidecar = library.read_json(*library.store.sidecar_path(saved.id));
  EXPECT_EQ(json::write(sidecar["media"]["audio_channels"]), R"([{"kind":"system","start_secs":0.0}])");
}

TEST_F(RecordingTest, ATimeLapseChosenBeforeTheRecordingSpeedsItUpFromItsFirstPicture) {
  recordings.set_recording_timelapse(4);
  start();
  clock_.advance(8s);
  ASSERT_TRUE(eventually([&] { return recordings.recording_status()->frames > 1; }));
  EXPECT_DOUBLE_EQ(recordings.recording_status()->duration_secs, 2) << "eight seconds at four times the speed";
  const captures::Capture saved = must(recordings.stop_recording());
  const json::Value sidecar = library.read_json(*library.store.sidecar_path(saved.id));
  EXPECT_EQ(json::write(sidecar["media"]["time_map"]["segments"]),
            R"([{"end_secs":8.0,"kind":"timelapse","speed":4.0,"start_secs":0.0}])");
  EXPECT_EQ(recordings.timelapse(), 4) << "the next recording is sped up too";
}

TEST_F(RecordingTest, TheInkOnTheRecordedSourceIsKeptFromWhatWasThereBefore) {
  drawn = must(json::read<json::Array>(R"([{"id":"a","fields":{"type":"pen"}}])"));
  start();
  play(1);
  const auto commit = [&](const std::string& source, std::string_view ops) {
    hub_.ports().recording.call(&hub::RecordingControl::note_draw_ops, source, must(json::read<json::Value>(ops)));
  };
  commit(display, R"([{"id":"b","fields":{"z":1}}])");
  commit("display:999", R"([{"id":"elsewhere"}])");
  commit(display, R"({"not":"a batch"})");
  play(1);
  must(recordings.pause_recording());
  commit(display, "[]");
  for (const std::string& source : {std::string("display:999"), display}) {
    hub_.ports().recording.call(&hub::RecordingControl::note_ink_cleared, source);
  }
  const captures::Capture capture = must(recordings.stop_recording());
  const json::Value sidecar = library.read_json(*library.store.sidecar_path(capture.id));
  EXPECT_EQ(json::write(sidecar["tracks"]["scene"]),
            R"({"rows":[{"at_secs":0.0,"ops":[{"fields":{"type":"pen"},"id":"a"}]},)"
            R"({"at_secs":1.0,"ops":[{"fields":{"z":1},"id":"b"}]},{"at_secs":2.0,"ops":[]},)"
            R"({"at_secs":2.0,"cleared":true,"ops":[]}],"schema":"velnor/track.scene@1"})");
}

TEST_F(RecordingTest, ACrashedRecordingKeepsItsInkPointerAndKeysUpToItsLastSecond) {
  const Rect area = *services_->geometry().source_rect(display);
  const auto move_to = [&](int x, int y) {
    run({"xdotool", "mousemove", "--sync", fmt::format("{}", area.x + x), fmt::format("{}", area.y + y)});
  };
  move_to(100, 200);
  recordings.set_capture_store(must(captures::CaptureStore::open(library.data.path(), "1.2.3", &cursors)));
  recordings.set_recording_keys({true});
  drawn = must(json::read<json::Array>(R"([{"id":"a","fields":{"type":"pen"}}])"));
  start();
  play(1);
  hub_.ports().recording.call(&hub::RecordingControl::note_draw_ops, display,
                              must(json::read<json::Value>(R"([{"id":"b","fields":{"z":1}}])")));
  hub_.ports().recording.call(&hub::RecordingControl::note_ink_cleared, display);
  run({"xdotool", "key", "ctrl+c"});
  move_to(300, 400);
  const fs::path file = writing();
  // Written out each second of the recording's clock.
  EXPECT_TRUE(eventually([&] {
    play(1);
    const auto journal = fsutil::read_file(RecordingSession::journal_for(file)).value_or("");
    const auto keys = fsutil::read_file(RecordingSession::keys_for(file)).value_or("");
    return journal.contains("cleared") && journal.contains(",300,400]") && keys.contains(R"("key":"c")");
  }));
  // The muxer takes a picture in once the next one has come, and writes a fragment out as it takes in the key frame
  // after it: second 1 is in the file once the picture of second 3 has come, however soon the journal was written.
  play(1);
  const fs::path crashed = crashed_copy(1);
  const captures::Capture stopped = must(recordings.stop_recording());
  for (const fs::path& left : {RecordingSession::journal_for(file), RecordingSession::keys_for(file)}) {
    EXPECT_FALSE(fs::exists(left)) << "a stopped recording keeps no " << left.filename();
  }

  recordings.resume_pending_exports();
  const auto listed = must(library.store.list_captures());
  const auto adopted = std::ranges::find_if(listed, [&](const auto& capture) { return capture.id != stopped.id; });
  ASSERT_NE(adopted, listed.end());
  EXPECT_FALSE(fs::exists(RecordingSession::journal_for(crashed)));
  EXPECT_FALSE(fs::exists(RecordingSession::keys_for(crashed)));
  const json::Value kept = library.read_json(*library.store.sidecar_path(adopted->id));
  const json::Value whole = library.read_json(*library.store.sidecar_path(stopped.id));
  EXPECT_EQ(json::write(kept["tracks"]["scene"]), json::write(whole["tracks"]["scene"]));
  EXPECT_THAT(json::write(kept["tracks"]["scene"]), HasSubstr(R"({"at_secs":1.0,"cleared":true,"ops":[]})"));
  EXPECT_EQ(json::write(kept["tracks"]["cursor"]["rows"][0]), json::write(whole["tracks"]["cursor"]["rows"][0]));
  const auto* shape = kept["tracks"]["cursor"]["rows"][0]["cursor"].get_if<std::string>();
  ASSERT_TRUE(shape);
  EXPECT_TRUE(kept["cursor_map"][*shape].get_if<json::Object>());

  const fs::path folder = fs::path(adopted->path).parent_path();
  const json::Value mouse = library.read_json(folder / "tracks" / (adopted->id + ".mouse.json"));
  EXPECT_EQ(json::write(mouse["size_px"]), "[1920,1080]");
  const auto* samples = mouse["samples"].get_if<json::Array>();
  ASSERT_TRUE(samples && samples->size() >= 6);
  EXPECT_EQ(json::write(json::Array(samples->begin(), samples->begin() + 3)), "[0,100,200]");
  const json::Value keys = library.read_json(folder / "tracks" / (adopted->id + ".keys.json"));
  EXPECT_EQ(json::write(keys["schema"]), R"("velnor/track.keys@1")");
  EXPECT_THAT(json::write(keys["events"]), HasSubstr(R"("key":"c","kind":"down","mods":["ctrl"])"));
}

TEST_F(RecordingTest, WhereThePointerIsAndWhatItLooksLikeAreKeptBesideTheVideo) {
  const Rect area = *services_->geometry().source_rect(display);
  run({"xdotool", "mousemove", fmt::format("{}", area.x + 100), fmt::format("{}", area.y + 200)});
  // A library that describes the pointer's shapes.
  recordings.set_capture_store(must(captures::CaptureStore::open(library.data.path(), "1.2.3", &cursors)));
  start();
  play(1);
  const captures::Capture capture = must(recordings.stop_recording());
  const json::Value sidecar = library.read_json(*library.store.sidecar_path(capture.id));
  EXPECT_EQ(json::write(sidecar["tracks"]["mouse"]),
            fmt::format(R"({{"file":"tracks/{}.mouse.json","schema":"velnor/track.mouse@1"}})", capture.id));
  const json::Value track =
      library.read_json(fs::path(capture.path).parent_path() / "tracks" / (capture.id + ".mouse.json"));
  EXPECT_EQ(json::write(track["samples"]), "[0,100,200]") << "the still pointer, once, from the first frame on";
  EXPECT_EQ(json::write(track["size_px"]), "[1920,1080]");
  const json::Value& shapes = sidecar["tracks"]["cursor"];
  EXPECT_EQ(json::write(shapes["schema"]), R"("velnor/track.cursor@1")");
  ASSERT_TRUE(shapes["rows"].get_if<json::Array>());
  const json::Value& first = shapes["rows"][0];
  EXPECT_EQ(json::write(first["at_secs"]), "0.0");
  const auto* id = first["cursor"].get_if<std::string>();
  ASSERT_TRUE(id) << json::write(first);
  EXPECT_TRUE(sidecar["cursor_map"][*id].get_if<json::Object>()) << "the shape the track names is described";
  EXPECT_EQ(json::write(sidecar["tracks"]["mouse_events"]), R"({"rows":[],"schema":"velnor/track.mouse_events@1"})")
      << "the mouse was listened to, and heard no click";
}

TEST_F(RecordingTest, TheMeterHearsWhatPlaysWhileAPageAsks) {
  EXPECT_EQ(recordings.meter().levels().system_audio, 0);
  process::Child played = tone(440, "speakers");
  EXPECT_TRUE(eventually([&] {
    recordings.meter().ensure_worker();
    const double level = recordings.meter().levels().system_audio;
    return level > 0.4 && level <= 0.5;
  }));
}

}  // namespace
}  // namespace velnor::recording
