#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/process.hpp"
#include "captures/support/library.hpp"

namespace velnor::captures {
namespace {

using ::testing::HasSubstr;
using testing::Library;
using testing::must;
using velnor::testing::CapturedLog;
using velnor::testing::error_of;

/// A short real recording, where the recorder leaves one.
fs::path record_mp4(const CaptureStore& store) {
  const fs::path file = store.reserve_recording_path();
  const auto made = must(
      process::run({{"gst-launch-1.0", "-q", "videotestsrc", "num-buffers=5", "!", "video/x-raw,width=64,height=48",
                     "!", "x264enc", "!", "mp4mux", "!", "filesink", fmt::format("location={}", file.native())}},
                   velnor::testing::kPatience));
  EXPECT_TRUE(made.status.success()) << made.err;
  return file;
}

VideoCaptureMeta meta_of(std::uint32_t width, std::uint32_t height, std::optional<Rect> crop = {}) {
  return {.start_time = std::chrono::system_clock::now(),
          .app = "Safari",
          .window_title = "Docs",
          .width = width,
          .height = height,
          .duration_secs = 0.2,
          .source_id = "display:1",
          .started_at = "2026-08-01T12:00:00Z",
          .crop = crop};
}

TEST(VideoCaptures, AWholeFrameCropNeedsNoExport) {
  const std::vector<std::tuple<std::optional<Rect>, std::uint32_t, std::uint32_t, bool>> cases = {
      {std::nullopt, 3840, 2160, false},
      {Rect{0, 0, 1, 1}, 3840, 2160, false},
      {Rect{0, 0, 1, 1}, 3841, 2160, true},
      {Rect{0, 0, 1, 1}, 3840, 2161, true},
      {Rect{0.5, 0, 0.5, 1}, 3840, 2160, true},
      {Rect{0, 0, 0.5, 1}, 3840, 2160, true},
      {Rect{0.0001, 0, 1, 1}, 3840, 2160, false},
      {Rect{1, 1, 1, 1}, 3840, 2160, true},
      {Rect{0, 0, 1, 1}, 1, 1, false},
      {Rect{std::nan(""), 0, 1, 1}, 3840, 2160, false},
  };
  for (const auto& [crop, width, height, applies] : cases) {
    EXPECT_EQ(crop_applies(crop, width, height), applies) << width << "x" << height;
  }
}

TEST(VideoCaptures, ACropKeepsASizeThatTheExportCanEncode) {
  const std::vector<std::tuple<Rect, std::uint32_t, std::uint32_t, CropPixels>> cases = {
      {Rect{0.25, 0.5, 0.5, 0.25}, 1920, 1080, {480, 540, 960, 270}},
      {Rect{0.5, 0.5, 0.001, 0.001}, 1920, 1080, {960, 540, 16, 16}},
      {Rect{-1e308, 1e308, 1e308, -5}, 1920, 1080, {0, 0, 16, 16}},
      {Rect{1, 1, 1, 1}, 1920, 1080, {1904, 1064, 16, 16}},
      {Rect{0.5, 0, 0, 1}, 1920, 1080, {960, 0, 16, 1080}},
  };
  for (const auto& [crop, width, height, pixels] : cases) {
    const auto found = crop_pixels(crop, width, height);
    ASSERT_TRUE(found) << crop.x << "," << crop.y;
    EXPECT_EQ(std::tie(found->x, found->y, found->width, found->height),
              std::tie(pixels.x, pixels.y, pixels.width, pixels.height))
        << crop.x << "," << crop.y << " → " << found->x << "," << found->y << " " << found->width << "x"
        << found->height;
  }
}

TEST(VideoCaptures, AFullFrameRecordingIsReadyAtOnce) {
  Library library;
  const fs::path recording = record_mp4(library.store);
  const std::string video = library.read(recording);
  const SavedVideo saved = must(
      library.store.save_video_capture(recording, testing::png_of(4, 4, 9), meta_of(3840, 2160, Rect{0, 0, 1, 1})));
  EXPECT_FALSE(saved.export_to_run);
  EXPECT_EQ(saved.record.status, CaptureStatus::ready);
  EXPECT_EQ(saved.record.media_type, MediaType::video);
  EXPECT_EQ(saved.record.suggested_title, "Safari — Docs");
  EXPECT_EQ(library.read(saved.record.path), video);
  EXPECT_EQ(saved.record.poster, (fs::path(saved.record.dir) / "base" / (saved.record.id + ".png")).native());
  EXPECT_EQ(saved.record.width, 3840U);
  EXPECT_TRUE(fs::is_empty(library.root() / ".sources"));
  EXPECT_FALSE(fs::exists(recording));

  const json::Value sidecar = library.read_json(fs::path(saved.record.dir) / (saved.record.id + ".annot.json"));
  EXPECT_EQ(json::write(sidecar["context"]),
            json::write(velnor::testing::parse_json(fmt::format(
                R"({{"captured_at": "{}", "app": "Safari", "window_title": "Docs", "crop_origin_px": [0, 0]}})",
                *sidecar["context"]["captured_at"].get_if<std::string>()))));
  EXPECT_EQ(sidecar["media"]["type"], json::Value("video"));
  EXPECT_EQ(sidecar["media"]["codec"], json::Value("h264"));
  EXPECT_TRUE(sidecar["media"]["audio_channels"].is_null());
}

TEST(VideoCaptures, AnExportLeftBySIGKILLIsFoundAgainAfterARestart) {
  Library library;
  const fs::path recording = record_mp4(library.store);
  const pid_t child = ::fork();
  if (child == 0) {
    const auto saved = library.store.save_video_capture(recording, std::nullopt, meta_of(3841, 2160, Rect{0, 0, 1, 1}));
    ::_exit(saved && saved->export_to_run && saved->record.status == CaptureStatus::processing ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 0);

  // The export itself starts, and the process is killed halfway through writing.
  const CaptureStore restarted = must(CaptureStore::open(library.data.path(), "1.2.3"));
  std::vector<PendingExport> pending = restarted.pending_exports();
  ASSERT_EQ(pending.size(), 1U);
  const pid_t exporter = ::fork();
  if (exporter == 0) {
    FILE* partial = std::fopen(pending[0].partial.c_str(), "w");
    std::fputs("half a video", partial);
    std::fflush(partial);
    ::raise(SIGKILL);
  }
  ASSERT_EQ(::waitpid(exporter, &status, 0), exporter);
  ASSERT_TRUE(WIFSIGNALED(status));

  pending = must(CaptureStore::open(library.data.path(), "1.2.3")).pending_exports();
  ASSERT_EQ(pending.size(), 1U);
  EXPECT_EQ(pending[0].source, library.root() / ".sources" / (pending[0].capture_id + ".mp4"));
  EXPECT_EQ(pending[0].crop, (Rect{0, 0, 1, 1}));
  EXPECT_EQ(pending[0].width, 3841U);
  EXPECT_EQ(must(restarted.capture(pending[0].capture_id)).status, CaptureStatus::processing);

  must(fsutil::write_atomic(pending[0].partial, "a whole video"));
  must(pending[0].publish());
  EXPECT_EQ(must(restarted.capture(pending[0].capture_id)).status, CaptureStatus::ready);
  EXPECT_TRUE(restarted.pending_exports().empty());
}

TEST(VideoCaptures, RetainedChannelsAreKeptOrReportedAndFailuresMarked) {
  Library library;
  const fs::path recording = record_mp4(library.store);
  const fs::path mic = library.root() / ".pending" / "mic.wav";
  must(fsutil::write_atomic(mic, "RIFF"));
  VideoCaptureMeta meta = meta_of(1920, 1080);
  meta.audio_channels = {{annot::AudioChannelKind::microphone, mic, 0.25},
                         {annot::AudioChannelKind::system, library.root() / ".pending" / "gone.wav", 0}};
  meta.file_tracks = {{"mouse", "velnor/track.mouse@1", "mouse.json", "{}"}};
  meta.inline_tracks = {{"cursor", velnor::testing::parse_json(R"({"rows": [{"cursor": "c0123456789ab"}, {}]})")}};
  EXPECT_THAT(cursor_track_shapes(meta.inline_tracks), ::testing::ElementsAre("c0123456789ab"));
  const CapturedLog log;
  const SavedVideo saved = must(library.store.save_video_capture(recording, std::nullopt, meta));
  const std::string id = saved.record.id;
  EXPECT_THAT(log.text(),
              HasSubstr(fmt::format("video capture {}: audio channel System not retained (dropped): ", id)));
  ASSERT_TRUE(saved.export_to_run);
  ASSERT_EQ(saved.export_to_run->audio_channels.size(), 1U);
  EXPECT_EQ(saved.export_to_run->audio_channels[0].file, library.root() / ".sources" / (id + ".mic.wav"));
  EXPECT_EQ(saved.record.status, CaptureStatus::processing);
  EXPECT_EQ(library.read(fs::path(saved.record.dir) / "tracks" / (id + ".mouse.json")), "{}");
  const json::Value sidecar = library.read_json(fs::path(saved.record.dir) / (id + ".annot.json"));
  EXPECT_EQ(sidecar["tracks"]["mouse"]["file"], json::Value("tracks/" + id + ".mouse.json"));
  EXPECT_EQ(json::write(sidecar["media"]["audio_channels"]), R"([{"kind":"microphone","start_secs":0.25}])");

  // The channel file vanishes before the next start: the export goes on without it.
  fs::remove(library.root() / ".sources" / (id + ".mic.wav"));
  const CapturedLog rescan;
  const auto pending = library.store.pending_exports();
  ASSERT_EQ(pending.size(), 1U);
  EXPECT_TRUE(pending[0].audio_channels.empty());
  EXPECT_THAT(rescan.text(), HasSubstr(fmt::format("video capture {}: retained channel microphone is missing", id)));

  library.store.mark_export_failed(id);
  EXPECT_TRUE(library.store.pending_exports().empty());
  EXPECT_EQ(must(library.store.capture(id)).status, CaptureStatus::failed);
}

TEST(VideoCaptures, ASidecarWithAFractionalSizeIsNotResumed) {
  Library library;
  const std::string id = "capture-20260801-120000-000-glomun";
  must(fsutil::ensure_dir(library.root() / id));
  must(fsutil::write_atomic(library.root() / ".sources" / (id + ".mp4"), "raw"));
  must(fsutil::write_atomic(library.root() / id / (id + ".annot.json"),
                            R"({"media": {"type": "video", "width": 1920.5, "height": 1080}})"));
  EXPECT_TRUE(library.store.pending_exports().empty());
  must(fsutil::write_atomic(library.root() / id / (id + ".annot.json"),
                            R"({"media": {"type": "video", "width": 1920, "height": 1080, "crop": "bad"}})"));
  ASSERT_EQ(library.store.pending_exports().size(), 1U);
  EXPECT_FALSE(library.store.pending_exports()[0].crop);
}

TEST(VideoCaptures, AFailedMoveFailsTheSaveAndLeavesOnlyTheManifest) {
  Library library;
  const auto saved =
      library.store.save_video_capture(library.root() / ".pending" / "missing.mp4", std::nullopt, meta_of(640, 480));
  EXPECT_THAT(error_of(saved), HasSubstr("moving recording into "));
  EXPECT_TRUE(must(library.store.list_captures()).empty());
}

// Killed after the recording was moved into its sources and before its description was written (or with its poster
// not written, after which nothing more is): the next start keeps it whole, as it was recorded, and lists it.
TEST(VideoCaptures, ARecordingLeftWithoutItsDescriptionIsKeptWholeAtTheNextStart) {
  Library library;
  const fs::path recording = record_mp4(library.store);
  const std::string video = library.read(recording);
  const SavedVideo saved =
      must(library.store.save_video_capture(recording, std::nullopt, meta_of(64, 48, Rect{0.5, 0, 0.5, 1})));
  ASSERT_TRUE(saved.export_to_run);
  fs::remove(fs::path(saved.record.dir) / (saved.record.id + ".annot.json"));

  const CaptureStore restarted = must(CaptureStore::open(library.data.path(), "1.2.3"));
  const CapturedLog log;
  EXPECT_TRUE(restarted.pending_exports().empty());
  EXPECT_THAT(log.text(), HasSubstr(fmt::format("video capture {}: found without its description", saved.record.id)));
  const Capture kept = must(restarted.capture(saved.record.id));
  EXPECT_EQ(kept.status, CaptureStatus::ready);
  EXPECT_EQ(kept.media_type, MediaType::video);
  EXPECT_EQ(library.read(kept.path), video);
  ASSERT_EQ(must(restarted.list_captures()).size(), 1u);
}

}  // namespace
}  // namespace velnor::captures
