#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/clock.hpp"
#include "base/dropping_queue.hpp"
#include "base/guarded.hpp"
#include "base/result.hpp"

namespace velnor::audio {

inline constexpr int kSampleRate = 48000;
inline constexpr int kChannels = 2;
/// One 32-bit little-endian float for each channel.
inline constexpr int kBytesPerFrame = kChannels * 4;

/// Some milliseconds of sound, as whole frames.
using AudioChunk = std::shared_ptr<const std::string>;

enum class Silence { timed_out, ended };

/// The sound server's source that carries what the default output plays. Asks the server, so it blocks.
std::string system_audio_device();

class AudioSubscription;

/// What this computer is playing. One capture serves all subscribers, and runs only while there are any.
class AudioCapture {
 public:
  /// Any thread may call; the first subscriber waits for the sound server. Nothing when the capture can't start. After
  /// a failure it is not tried again for a few seconds, so asking often is cheap.
  std::optional<AudioSubscription> subscribe();

 private:
  friend AudioSubscription;
  struct Feed;
  struct Stream;

  struct State {
    std::weak_ptr<Stream> stream;
    std::shared_ptr<Feed> feed;  ///< The latest stream's, which tells how that one ended.
    Instant started;
  };

  Guarded<State> state_;
};

/// For one thread at a time. A subscriber that falls behind loses the oldest sound.
class AudioSubscription {
 public:
  /// After `Silence::ended` nothing more will come: subscribe again.
  Result<AudioChunk, Silence> next(Duration timeout);

 private:
  friend AudioCapture;
  explicit AudioSubscription(std::shared_ptr<AudioCapture::Stream> stream);

  std::shared_ptr<AudioCapture::Stream> stream_;
  std::shared_ptr<DroppingQueue<AudioChunk>> queue_;
  Subscription listening_;
};

}  // namespace velnor::audio
