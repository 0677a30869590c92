#include <gmock/gmock.h>

#include "recording/armed.hpp"
#include "recording/settings.hpp"
#include "recording/time_map.hpp"
#include "recording/tracks.hpp"
#include "support/testing.hpp"

namespace velnor::recording {
namespace {

using ::testing::ElementsAre;

TEST(TimeMap, VideoLengthCountsPlayOnlyAndTimelapseAtItsSpeed) {
  struct Case {
    const char* name;
    std::function<void(TimeMap&)> build;
    double now;
    double expected;
  };
  const Case cases[] = {
      {"nothing yet", [](TimeMap&) {}, 5, 0},
      {"open play runs until now", [](TimeMap& map) { map.begin(SegmentKind::play, 0); }, 4.5, 4.5},
      {"a pause counts for nothing",
       [](TimeMap& map) {
         map.begin(SegmentKind::play, 0);
         map.begin(SegmentKind::pause, 3);
         map.begin(SegmentKind::play, 4);
       },
       6, 5},
      {"timelapse at 4 shows a quarter",
       [](TimeMap& map) {
         map.begin(SegmentKind::play, 0);
         map.begin(SegmentKind::timelapse, 2, 4.0);
         map.close(10);
       },
       99, 4},
      {"a speed near zero is held at 0.001",
       [](TimeMap& map) {
         map.begin(SegmentKind::timelapse, 0, 0.0);
         map.close(1);
       },
       1, 1000},
      {"a close before the start gives an empty span",
       [](TimeMap& map) {
         map.begin(SegmentKind::play, 3);
         map.close(1);
       },
       9, 0},
  };
  for (const Case& test : cases) {
    TimeMap map;
    test.build(map);
    EXPECT_DOUBLE_EQ(map.media_secs(test.now), test.expected) << test.name;
  }
}

TEST(TimeMap, SpansAreWrittenAsTheSidecarKeepsThem) {
  TimeMap map;
  map.begin(SegmentKind::play, 0);
  map.begin(SegmentKind::play, 1);  // goes on
  map.begin(SegmentKind::pause, 3);
  map.begin(SegmentKind::timelapse, 4, 8.0);
  EXPECT_EQ(map.timelapse(), 8.0);
  map.close(6);
  EXPECT_EQ(map.timelapse(), std::nullopt);
  EXPECT_EQ(json::write(map.segments()),
            R"([{"kind":"play","start_secs":0.0,"end_secs":3.0},{"kind":"pause","start_secs":3.0,"end_secs":4.0},)"
            R"({"kind":"timelapse","start_secs":4.0,"end_secs":6.0,"speed":8.0}])");
}

TEST(ArmedRecording, CountsThreeTicksAndIgnoresAnEarlierCountdown) {
  ArmedRecording armed;
  EXPECT_TRUE(std::holds_alternative<ArmedRecording::Stale>(armed.tick(0)));
  const std::uint64_t first = armed.arm("display:1", std::nullopt, false);
  const std::uint64_t second = armed.arm("display:2", Rect{0.1, 0.1, 0.5, 0.5}, true);
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(armed.countdown(), 3u);
  EXPECT_TRUE(std::holds_alternative<ArmedRecording::Stale>(armed.tick(first)));
  EXPECT_EQ(armed.countdown(), 3u) << "a stale tick changes nothing";

  EXPECT_EQ(std::get<ArmedRecording::Counting>(armed.tick(second)).left, 2u);
  EXPECT_EQ(std::get<ArmedRecording::Counting>(armed.tick(second)).left, 1u);
  const auto due = std::get<ArmedRecording::Due>(armed.tick(second));
  EXPECT_EQ(due.target, (Target{"display:2", Rect{0.1, 0.1, 0.5, 0.5}}));
  EXPECT_TRUE(due.open_player);
  EXPECT_EQ(armed.target(), std::nullopt);
  EXPECT_TRUE(std::holds_alternative<ArmedRecording::Stale>(armed.tick(second)));
}

TEST(ArmedRecording, CancelSaysWhetherSomethingWasArmed) {
  ArmedRecording armed;
  EXPECT_FALSE(armed.cancel());
  const std::uint64_t generation = armed.arm("display:1", std::nullopt, false);
  EXPECT_TRUE(armed.cancel());
  EXPECT_EQ(armed.countdown(), std::nullopt);
  EXPECT_TRUE(std::holds_alternative<ArmedRecording::Stale>(armed.tick(generation)));
}

TEST(RecordingSettings, StartUpTurnsTheCornerAndTheSoundsOff) {
  const WebcamOverlayConfig corner = webcam_overlay_at_start(R"({"enabled": true, "size": 0.9, "opacity": 0.05})");
  EXPECT_FALSE(corner.enabled);
  EXPECT_FLOAT_EQ(corner.size, 0.5F);
  EXPECT_FLOAT_EQ(corner.opacity, 0.2F);
  EXPECT_EQ(webcam_overlay_at_start("not json"), WebcamOverlayConfig{});
  EXPECT_EQ(json::write(webcam_overlay_at_start(std::nullopt)),
            R"({"enabled":false,"deviceId":null,"corner":"bottom-right","size":0.22,"shape":"rounded","opacity":1.0})");
  EXPECT_EQ(webcam_overlay_at_start(R"({"corner":"top-left","shape":"circle","deviceId":"cam"})"),
            (WebcamOverlayConfig{.device_id = "cam", .corner = Corner::top_left, .shape = CornerShape::circle}));

  EXPECT_EQ(recording_audio_at_start(R"({"microphone": true, "systemAudio": true, "micDeviceId": "x", "other": 1})"),
            (RecordingAudioConfig{.mic_device_id = "x"}));
  EXPECT_EQ(recording_audio_at_start(R"({"micDeviceId": "x"})"), RecordingAudioConfig{});
  EXPECT_EQ(recording_audio_at_start(std::nullopt), RecordingAudioConfig{});
}

TEST(TrackLog, RowsCarryTheirMomentAndOtherValuesAreWrapped) {
  TrackLog log;
  log.record("zoom", "velnor/track.zoom@1", json::Object{{"area_id", "a"}}, 1.5);
  log.record("pointer", "velnor/track.pointer@1", std::string("arrow"), 2.0);
  log.record("zoom", "other", json::Object{{"area_id", "b"}, {"at_secs", 0}}, 3.0);
  const auto tracks = std::move(log).take();
  EXPECT_EQ(json::write(tracks.at("zoom")),
            R"({"rows":[{"area_id":"a","at_secs":1.5},{"area_id":"b","at_secs":3.0}],"schema":"velnor/track.zoom@1"})");
  EXPECT_EQ(json::write(tracks.at("pointer")),
            R"({"rows":[{"at_secs":2.0,"value":"arrow"}],"schema":"velnor/track.pointer@1"})");
}

}  // namespace
}  // namespace velnor::recording
