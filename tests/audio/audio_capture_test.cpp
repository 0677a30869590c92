#include "audio/audio_capture.hpp"

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

#include "base/process.hpp"
#include "gst/pipeline.hpp"
#include "gst/runtime.hpp"
#include "support/testing.hpp"

namespace velnor::audio {
namespace {

using testing::eventually;
using testing::must;

std::string pactl(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "pactl");
  return must(process::run({std::move(arguments)}, testing::kPatience)).out;
}

std::size_t recorders() { return std::ranges::count(pactl({"list", "short", "source-outputs"}), '\n'); }

/// The amplitude of one frequency in the left channel.
double amplitude(const std::string& chunk, double hertz) {
  const std::size_t frames = chunk.size() / kBytesPerFrame;
  std::complex<double> sum;
  for (std::size_t frame = 0; frame < frames; ++frame) {
    float sample = 0;
    std::memcpy(&sample, chunk.data() + frame * kBytesPerFrame, sizeof sample);
    sum += static_cast<double>(sample) * std::polar(1.0, 2 * std::numbers::pi * hertz * frame / kSampleRate);
  }
  return 2 * std::abs(sum) / frames;
}

bool hears_tone(AudioSubscription& subscription) {
  for (const Instant end = std::chrono::steady_clock::now() + testing::kPatience;
       std::chrono::steady_clock::now() < end;) {
    const auto chunk = subscription.next(20ms);
    if (chunk && std::abs(amplitude(**chunk, 1000) - 0.5) < 0.05 && amplitude(**chunk, 2000) < 0.05) return true;
  }
  return false;
}

TEST(AudioCapture, SubscribersHearWhatPlaysThroughOneCaptureThatEndsWithTheLast) {
  must(gst::init());
  const auto player =
      must(gst::Pipeline::parse("audiotestsrc freq=1000 volume=0.5 ! audio/x-raw,channels=2 ! pulsesink", "tone"));
  must(player.set_state(GST_STATE_PLAYING));

  AudioCapture capture;
  auto first = capture.subscribe();
  auto second = capture.subscribe();
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(hears_tone(*first));
  EXPECT_EQ(recorders(), 1);
  first.reset();
  EXPECT_TRUE(hears_tone(*second));
  second.reset();
  EXPECT_TRUE(eventually([] { return recorders() == 0; }));
}

TEST(AudioCapture, ReportsItsEndAndStartsAfreshForTheNextSubscriber) {
  AudioCapture capture;
  auto subscription = capture.subscribe();
  ASSERT_TRUE(subscription && subscription->next(testing::kPatience));

  must(process::run({{"pw-cli", "destroy", "Velnor"}}, testing::kPatience));
  EXPECT_TRUE(eventually([&] {
    const auto chunk = subscription->next(20ms);
    return !chunk && chunk.error() == Silence::ended;
  }));
  ASSERT_TRUE(eventually([&] { return (subscription = capture.subscribe()).has_value(); }));
  EXPECT_TRUE(subscription->next(testing::kPatience));
}

TEST(AudioCapture, WithoutASoundServerThereIsNoSubscriptionAndOneWarning) {
  const testing::ScopedEnv server("PULSE_SERVER", "unix:/nowhere");
  const testing::CapturedLog log;
  AudioCapture capture;
  EXPECT_FALSE(capture.subscribe());
  const std::string first_warning = log.text();
  EXPECT_FALSE(capture.subscribe());
  EXPECT_THAT(first_warning, ::testing::HasSubstr("system audio capture cannot start"));
  EXPECT_EQ(log.text(), first_warning);
}

}  // namespace
}  // namespace velnor::audio
