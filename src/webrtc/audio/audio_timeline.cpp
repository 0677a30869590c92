#include "webrtc/audio/audio_timeline.hpp"

#include <algorithm>
#include <utility>

#include "audio/audio_capture.hpp"

namespace velnor::webrtc {
namespace {

using Frames = std::chrono::duration<std::uint64_t, std::ratio<1, audio::kSampleRate>>;

constexpr std::uint64_t kTolerance = Frames(100ms).count();
constexpr std::uint64_t kSlack = Frames(50ms).count();
constexpr std::uint64_t kLongestSilence = Frames(1s).count();

std::uint64_t frames_in(Duration duration) { return std::chrono::duration_cast<Frames>(duration).count(); }
Duration length_of(std::uint64_t frames) { return std::chrono::duration_cast<Duration>(Frames(frames)); }

}  // namespace

bool AudioTimeline::has_room(Duration elapsed) const { return sent_ <= frames_in(elapsed) + kTolerance; }

std::uint64_t AudioTimeline::silence_while_muted(Duration elapsed) const {
  return std::min(lag(elapsed), kLongestSilence);
}

std::uint64_t AudioTimeline::silence_while_starved(Duration elapsed) const {
  return lag(elapsed) < kTolerance ? 0 : std::min(lag(elapsed) - kSlack, kLongestSilence);
}

AudioTimeline::Slot AudioTimeline::append(std::uint64_t frames) {
  return {.start = length_of(std::exchange(sent_, sent_ + frames)), .length = length_of(frames)};
}

std::uint64_t AudioTimeline::lag(Duration elapsed) const { return std::max(frames_in(elapsed), sent_) - sent_; }

}  // namespace velnor::webrtc
