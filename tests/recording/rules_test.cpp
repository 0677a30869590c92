#include <gmock/gmock.h>

#include <cstring>

#include "recording/armed.hpp"
#include "recording/audio_channels.hpp"
#include "recording/session.hpp"
#include "recording/settings.hpp"
#include "recording/time_map.hpp"
#include "recording/track_journal.hpp"
#include "recording/tracks.hpp"
#include "recording/wav.hpp"
#include "support/testing.hpp"

namespace velnor::recording {
namespace {

using ::testing::ElementsAre;
using testing::must;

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

TEST(TrackJournal, ReadsBackTheTracksAsWrittenUpToWhereAKillCutTheLastLine) {
  TrackLog log;
  log.record_value("scene", "velnor/track.scene@1", json::Object{{"ops", json::Array{}}}, 0);
  log.record("cursor", "velnor/track.cursor@1", json::Object{{"cursor", "c1"}}, 0.5);
  std::string journal = log.journal_lines();
  EXPECT_EQ(log.journal_lines(), "") << "each row goes in once";
  log.record("cursor", "velnor/track.cursor@1", json::Object{{"cursor", "c2"}}, 1.25);
  journal += log.journal_lines();
  journal += json::write(JournalLine{.mouse = {0, 10, 20, 16, 11, 22}}) + "\n";
  const std::string whole = json::write(std::move(log).take());

  const JournalTracks read = read_journal(journal);
  EXPECT_EQ(json::write(read.inline_tracks), whole);
  EXPECT_THAT(read.mouse, ElementsAre(0, 10, 20, 16, 11, 22));

  // Each cut of the last line, and a line that no writer makes, end the reading there.
  const std::string next = journal_line("scene", "velnor/track.scene@1", json::Object{{"at_secs", 2.0}});
  for (std::size_t cut = 0; cut < next.size(); ++cut) {
    const JournalTracks partial = read_journal(journal + next.substr(0, cut));
    ASSERT_EQ(json::write(partial.inline_tracks), whole) << cut;
    ASSERT_EQ(partial.mouse.size(), 6u);
  }
  for (const std::string bad : {"[1,2]\n", "{\"mouse\":[1,2]}\n", "\n"}) {
    EXPECT_EQ(json::write(read_journal(bad + journal).inline_tracks), "{}") << bad;
  }
  const JournalTracks grown = read_journal(journal + next);
  EXPECT_EQ(json::write(grown.inline_tracks.at("scene")),
            R"({"rows":[{"at_secs":0.0,"ops":[]},{"at_secs":2.0}],"schema":"velnor/track.scene@1"})");
}

TEST(SoundPlacement, TheFileFollowsOnAndPicksUpWhereTheVideoIsAfterAGap) {
  using Step = SoundPlacement::Step;
  constexpr std::optional<SoundMoment> kLeftOut;
  struct Piece {
    std::optional<SoundMoment> at;
    std::uint64_t frames;
    std::optional<Step> expected;
  };
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    std::uint64_t frames;
  };
  const Case cases[] = {
      {"pieces follow each other whenever they come",
       {{{{2.0, 1}}, 480, Step{}}, {{{2.5, 1}}, 480, Step{}}, {{{2.001, 1}}, 480, Step{}}},
       1440},
      {"nothing is kept before the first piece, which sets the start",
       {{kLeftOut, 480, std::nullopt}, {{{1.0, 3}}, 480, Step{}}},
       480},
      {"a stretch left out while the video went on is silence",
       {{{{0.0, 1}}, 480, Step{}}, {kLeftOut, 480, std::nullopt}, {{{1.0, 3}}, 480, Step{.silence = 47'520}}},
       48'480},
      {"so it is when no piece came while the sound was left out",
       {{{{0.0, 1}}, 480, Step{}}, {{{1.0, 3}}, 480, Step{.silence = 47'520}}, {{{1.5, 3}}, 480, Step{}}},
       48'960},
      {"a file ahead of the video in a new span leaves out what it holds too much",
       {{{{0.0, 1}}, 48'000, Step{}},
        {{{0.5, 2}}, 20'000, Step{.skip = 20'000}},
        {{{0.6, 2}}, 20'000, Step{.skip = 4'000}},
        {{{0.7, 2}}, 480, Step{}}},
       64'480},
      {"a moment before the start counts as the start",
       {{{{1.0, 1}}, 480, Step{}}, {kLeftOut, 480, std::nullopt}, {{{0.5, 3}}, 480, Step{.skip = 480}}},
       480},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    SoundPlacement placement;
    for (const Piece& piece : test.pieces) EXPECT_EQ(placement.place(piece.at, piece.frames), piece.expected);
    EXPECT_EQ(placement.frames(), test.frames);
  }
}

/// The head that the sound writer leaves before it finishes: sizes that say nothing of what follows.
std::string unfinished_wav_head(const std::string& extra_chunk = {}) {
  using namespace std::string_literals;
  return "RIFF\x24\x00\xff\x7fWAVE"s + extra_chunk +
         "fmt \x10\x00\x00\x00\x03\x00\x02\x00\x80\xbb\x00\x00\x00\xdc\x05\x00\x08\x00\x20\x00"s +
         "data\x00\x00\xff\x7f"s;
}

TEST(WavSizes, ASoundLosesItsHeadAndItsHeaderSaysSo) {
  const auto folder = testing::temp_dir();
  const fs::path file = folder.path() / "sound.wav";
  std::string data;
  for (std::uint32_t frame = 0; frame < 100; ++frame)
    data.append(reinterpret_cast<const char*>(&frame), 4).append(4, 0);
  must(fsutil::write_atomic(file, unfinished_wav_head() + data));
  must(mend_wav(file));
  must(drop_wav_head(file, 10.0 / 48000));
  const std::string kept = must(fsutil::read_file(file));
  const auto sizes = wav_sizes(kept, kept.size());
  ASSERT_TRUE(sizes);
  EXPECT_EQ(sizes->data_size, 90u * 8);
  EXPECT_EQ(kept.size(), 44u + 90 * 8);
  EXPECT_EQ(kept.substr(44, 4), std::string("\x0a\0\0\0", 4)) << "the eleventh frame comes first";
  std::uint32_t riff = 0;
  std::memcpy(&riff, kept.data() + 4, 4);
  EXPECT_EQ(riff, kept.size() - 8);
  must(drop_wav_head(file, 1.0));
  EXPECT_EQ(must(fsutil::read_file(file)).size(), 44u) << "all of it";
  EXPECT_FALSE(drop_wav_head(folder.path() / "missing.wav", 1.0));
}

TEST(WavSizes, ACutShortFileIsSaidToHoldItsWholeFrames) {
  const std::string head = unfinished_wav_head();
  EXPECT_EQ(head.size(), 44u);
  const auto sizes = wav_sizes(head, 44 + 8 * 100 + 5);
  ASSERT_TRUE(sizes);
  EXPECT_EQ(sizes->data_size_at, 40u);
  EXPECT_EQ(sizes->data_size, 800u) << "the frame cut short goes";
  EXPECT_EQ(sizes->riff_size, 36u + 800u);
  EXPECT_EQ(sizes->file_size, 844u);

  const auto after_list = wav_sizes(unfinished_wav_head(std::string("LIST\x03\x00\x00\x00"
                                                                    "abc\x00",
                                                                    12)),
                                    56 + 16);
  ASSERT_TRUE(after_list) << "a chunk of odd length before the format is passed over with its pad byte";
  EXPECT_EQ(after_list->data_size_at, 52u);
  EXPECT_EQ(after_list->data_size, 16u);

  EXPECT_EQ(wav_sizes(head, 44)->data_size, 0u);
  EXPECT_FALSE(wav_sizes(head, 30)) << "shorter than its own head";
  EXPECT_FALSE(wav_sizes("RIFX" + head.substr(4), 100));
  EXPECT_FALSE(wav_sizes(head.substr(0, 36), 100)) << "no data chunk";
  EXPECT_FALSE(wav_sizes(std::string("RIFF\0\0\0\0WAVEdata\0\0\0\0", 20), 100)) << "data before its format";
}

TEST(FramePoint, ThePointerIsPlacedInTheFramesPixelsAndOnlyInsideTheSource) {
  const Rect window{100, 50, 400, 300};
  const capture::PixelSize retina{800, 600};
  struct Case {
    Point at;
    std::optional<Point> expected;
  };
  const Case cases[] = {
      {{100, 50}, Point{0, 0}},
      {{300, 200}, Point{400, 300}},
      {{499.5, 349.5}, Point{799, 599}},
      {{500, 200}, std::nullopt},
      {{300, 350}, std::nullopt},
      {{99.9, 200}, std::nullopt},
      {{std::nan(""), 200}, std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(fmt::format("{}, {}", test.at.x, test.at.y));
    EXPECT_EQ(frame_point(test.at, window, retina), test.expected);
  }
  EXPECT_EQ(frame_point({0, 0}, Rect{0, 0, 0, 10}, retina), std::nullopt);
}

}  // namespace
}  // namespace velnor::recording
