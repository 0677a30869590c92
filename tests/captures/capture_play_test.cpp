#include "captures/capture_play.hpp"

#include "captures/support/library.hpp"

namespace velnor::captures::capture_play {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::Library;
using testing::must;
using ::testing::Not;
using velnor::testing::CapturedLog;
using velnor::testing::error_of;
using velnor::testing::parse_json;

constexpr std::string_view kId = "capture-20260802-143108-000-glomun";

/// A recording as the store keeps it, its video written unless told otherwise.
fs::path put_recording(const Library& library, std::string_view sidecar, bool with_video = true) {
  const fs::path folder = library.root() / kId;
  must(fsutil::ensure_dir(folder));
  if (with_video) must(fsutil::write_atomic(folder / fmt::format("{}.mp4", kId), "video"));
  must(fsutil::write_atomic(folder / fmt::format("{}.annot.json", kId), sidecar));
  return folder;
}

std::vector<std::string> keys_of(const json::Object& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object) keys.push_back(key);
  return keys;
}

TEST(Playback, GathersTheSidecarsFactsAndTracksAndKeepsTheReaderInsideTheCapture) {
  Library library;
  const fs::path folder = put_recording(library, R"({
      "frame": {"scale": 2},
      "media": {"type": "video", "width": 1920.0, "height": 1080, "duration_secs": 12.5, "source_id": "display:1",
                "started_at": "2026-08-02T14:31:08Z", "crop": {"x": 0.1, "y": 0.2, "width": 0.5, "height": 0.5},
                "time_map": {"segments": [{"kind": "play", "start_secs": 0, "end_secs": 12.5}]}},
      "tracks": {"mouse": {"file": "tracks/mouse.json"}, "again": {"file": "tracks/mouse.json"},
                 "keys": {"file": "keys.json"}, "broken": {"file": "broken.json"}, "nameless": {"kind": "x"},
                 "up": {"file": "../x.json"}, "root": {"file": "/etc/passwd"}, "dot": {"file": "./keys.json"},
                 "inner": {"file": "tracks/../keys.json"}, "windows": {"file": "tracks\\mouse.json"}}})");
  must(fsutil::ensure_dir(folder / "tracks"));
  must(fsutil::write_atomic(folder / "tracks/mouse.json", R"({"points": [[0, 1, 2]]})"));
  must(fsutil::write_atomic(folder / "broken.json", "{"));
  const CapturedLog log;

  const CapturePlayback playback = must(open(library.store, kId)).value();
  EXPECT_EQ(playback.video_path, (folder / fmt::format("{}.mp4", kId)).string());
  EXPECT_EQ(playback.width, 0U) << "1920.0 isn't whole; the record has no width either";
  EXPECT_EQ(playback.height, 1080U);
  EXPECT_EQ(playback.scale, 2);
  EXPECT_EQ(playback.duration_secs, 12.5);
  EXPECT_EQ(playback.source_id, "display:1");
  EXPECT_EQ(playback.crop, (Rect{0.1, 0.2, 0.5, 0.5}));
  EXPECT_EQ(playback.time_map.segments.text, R"([{"end_secs":12.5,"kind":"play","start_secs":0}])");
  EXPECT_THAT(keys_of(playback.tracks),
              ElementsAre("again", "broken", "dot", "inner", "keys", "mouse", "nameless", "root", "up", "windows"));
  EXPECT_THAT(keys_of(playback.track_data), ElementsAre("again", "mouse"));
  EXPECT_EQ(playback.track_data.at("again"), parse_json(R"({"points": [[0, 1, 2]]})"));

  const std::string text = log.text();
  for (const auto& [name, file] : std::vector<std::pair<std::string, std::string>>{{"up", "../x.json"},
                                                                                   {"root", "/etc/passwd"},
                                                                                   {"dot", "./keys.json"},
                                                                                   {"inner", "tracks/../keys.json"},
                                                                                   {"windows", "tracks\\mouse.json"}}) {
    EXPECT_THAT(text, HasSubstr(fmt::format("playback: track {} points outside the capture ({})", name, file)));
  }
  EXPECT_THAT(text,
              HasSubstr(fmt::format("playback: track keys not read: reading {:?}: ", (folder / "keys.json").string())));
  EXPECT_THAT(text, HasSubstr(fmt::format("playback: track broken not read: parsing {:?}: ",
                                          (folder / "broken.json").string())));
  EXPECT_THAT(text, Not(HasSubstr("nameless")));

  EXPECT_THAT(json::write(playback), ::testing::StartsWith(R"({"videoPath":)"));
  EXPECT_THAT(json::write(playback), HasSubstr(R"("crop":{"x":0.1,"y":0.2,"width":0.5,"height":0.5},"timeMap":)"));
}

TEST(Playback, DamagedOrMissingFactsFallBackToTheirDefaults) {
  const struct {
    std::string sidecar;
    std::uint32_t width;
    double scale;
    bool crop;
    std::string segments;
  } cases[] = {
      {R"({"media": {"type": "video", "width": 4294967296}, "frame": {"scale": 0}, "tracks": []})", 0, 1, false, "[]"},
      {R"({"media": {"type": "video", "width": 640, "crop": null}, "frame": {"scale": -2}})", 640, 1, false, "[]"},
      {R"({"media": {"type": "video", "width": 640, "crop": {"x": "left"}, "time_map": {"segments": 3}}})", 640, 1,
       false, "[]"},
      {R"({"media": {"type": "video", "width": 640, "time_map": []}, "frame": {"scale": 1.5}})", 640, 1.5, false, "[]"},
  };
  for (const auto& [sidecar, width, scale, crop, segments] : cases) {
    Library library;
    put_recording(library, sidecar);
    const CapturedLog log;
    const CapturePlayback playback = must(open(library.store, kId)).value();
    EXPECT_EQ(playback.width, width) << sidecar;
    EXPECT_EQ(playback.scale, scale) << sidecar;
    EXPECT_EQ(playback.crop.has_value(), crop) << sidecar;
    EXPECT_EQ(playback.time_map.segments.text, segments) << sidecar;
    EXPECT_THAT(playback.tracks, IsEmpty());
    EXPECT_EQ(log.text(), "") << "nothing here is worth a warning";
  }
}

TEST(Playback, OnlyAVideoWhoseFileIsThereIsPlayable) {
  Library library;
  const Capture screenshot = must(library.store.save_capture(testing::bundle(), std::nullopt));
  EXPECT_EQ(must(open(library.store, screenshot.id)), std::nullopt);
  EXPECT_EQ(error_of(open(library.store, "../x")), "invalid capture id: ../x");
  EXPECT_EQ(error_of(open(library.store, kId)), fmt::format("no such capture: {}", kId));
  put_recording(library, R"({"media": {"type": "video", "width": 640}})", false);
  EXPECT_EQ(must(open(library.store, kId)), std::nullopt) << "still exporting";
}

TEST(Playback, ASidecarThatIsNotJsonIsSaidAndLeftOut) {
  Library library;
  const fs::path folder = put_recording(library, "{ not json");
  const CapturedLog log;
  const CapturePlayback playback = must(open(library.store, kId)).value();
  EXPECT_EQ(playback.scale, 1);
  EXPECT_THAT(log.text(), HasSubstr(fmt::format("playback: unreadable sidecar {:?}: ",
                                                (folder / fmt::format("{}.annot.json", kId)).string())));
}

}  // namespace
}  // namespace velnor::captures::capture_play
