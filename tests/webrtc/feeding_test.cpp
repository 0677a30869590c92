#include "support/testing.hpp"
#include "webrtc/audio/audio_timeline.hpp"
#include "webrtc/video/repeat_schedule.hpp"

namespace velnor::webrtc {
namespace {

constexpr Instant kStart{1h};
constexpr std::uint32_t kFps = 50;

/// Captures one frame of `first_bytes`, and counts the repeats of `later_bytes` that come before the keep-alive's turn.
int quick_repeats(std::size_t first_bytes, std::size_t later_bytes) {
  RepeatSchedule schedule;
  schedule.captured(kStart);
  schedule.encoded(first_bytes);
  int repeats = 0;
  for (Instant last = kStart; schedule.due(kFps) - last < RepeatSchedule::kKeepAlive && repeats < 1000; ++repeats) {
    schedule.repeated(last = schedule.due(kFps));
    schedule.encoded(later_bytes);
  }
  return repeats;
}

TEST(RepeatSchedule, SharpensOnlyWhileFramesCarryMuchAndNeverForEver) {
  EXPECT_EQ(quick_repeats(300, 60), 0);
  EXPECT_EQ(quick_repeats(3000, 60), 2);
  EXPECT_EQ(quick_repeats(70'000, 60), 12);
  EXPECT_NEAR(quick_repeats(70'000, 10'000), 3 * kFps, 3);
}

TEST(RepeatSchedule, AMovingPictureIsNotRepeatedButAKeyFrameIsSentAtOnce) {
  RepeatSchedule schedule;
  schedule.captured(kStart);
  schedule.encoded(70'000);
  EXPECT_GT(schedule.due(kFps), kStart + 2 * 20ms);

  schedule.key_frame_wanted(kStart + 1ms);
  EXPECT_LE(schedule.due(kFps), kStart + 1ms);
  schedule.repeated(kStart + 2ms);
  EXPECT_EQ(schedule.due(kFps), kStart + 22ms);
}

TEST(AudioTimeline, SilenceAndSoundFollowEachOtherWithoutAGap) {
  AudioTimeline timeline;
  EXPECT_EQ(timeline.silence_while_muted(20ms), 960u);
  timeline.append(960);
  EXPECT_EQ(timeline.silence_while_muted(20ms), 0u);
  EXPECT_EQ(timeline.silence_while_muted(1h), 48'000u);

  const auto sound = timeline.append(480);
  EXPECT_EQ(sound.start, 20ms);
  EXPECT_EQ(sound.length, 10ms);
}

TEST(AudioTimeline, DropsSoundThatRunsAheadAndFillsInForSoundThatIsLate) {
  AudioTimeline timeline;
  timeline.append(48'000);
  EXPECT_FALSE(timeline.has_room(899ms));
  EXPECT_TRUE(timeline.has_room(900ms));
  EXPECT_EQ(timeline.silence_while_starved(500ms), 0u);
  EXPECT_EQ(timeline.silence_while_starved(1099ms), 0u);
  EXPECT_EQ(timeline.silence_while_starved(1100ms), 2400u);
}

}  // namespace
}  // namespace velnor::webrtc
