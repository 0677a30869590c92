#include "recording/audio_meter.hpp"

#include <cmath>

#include "base/thread.hpp"
#include "recording/audio_channels.hpp"
#include "recording/log.hpp"

namespace velnor::recording {
namespace {

constexpr std::chrono::seconds kListenAfterAsking{3};
/// Each tenth of a second without sound takes this share off a level, so meters fall back smoothly.
constexpr double kFallOff = 0.7;

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void raise_to(std::atomic<double>& level, double peak) {
  double seen = level.load();
  while (peak > seen && !level.compare_exchange_weak(seen, peak)) {
  }
}

}  // namespace

double peak_of(const void* bytes, std::size_t size) {
  const auto* samples = static_cast<const float*>(bytes);
  double peak = 0;
  for (std::size_t index = 0; index < size / sizeof(float); ++index) {
    if (std::isfinite(samples[index])) peak = std::max(peak, double{std::fabs(samples[index])});
  }
  return std::min(peak, 1.0);
}

AudioMeter::AudioMeter(audio::AudioCapture* system, std::function<RecordingAudioConfig()> microphone)
    : system_audio_(system), config_(std::move(microphone)) {}

AudioMeter::~AudioMeter() {
  const std::lock_guard lock(mutex_);
  worker_ = {};
}

void AudioMeter::ensure_worker() {
  asked_at_ms_ = now_ms();
  const std::lock_guard lock(mutex_);
  if (worker_.joinable() && !worker_.get_stop_token().stop_requested() && !done_) return;
  worker_ = {};
  done_ = false;
  worker_ = start_thread("audio-meter", [this](std::stop_token stop) { listen(stop); });
}

void AudioMeter::listen(std::stop_token stop) {
  auto microphone = open_microphone(config_().mic_device_id, [this](const void* bytes, std::size_t size) {
    raise_to(microphone_, peak_of(bytes, size));
  });
  if (!microphone) kLog.debug("audio meter without the microphone: {}", microphone.error());
  auto system = system_audio_ != nullptr ? system_audio_->subscribe() : std::nullopt;
  auto next_fall = std::chrono::steady_clock::now();
  while (!stop.stop_requested() && now_ms() - asked_at_ms_ < std::chrono::milliseconds(kListenAfterAsking).count()) {
    if (system) {
      if (auto chunk = system->next(std::chrono::milliseconds(50))) {
        raise_to(system_, peak_of((*chunk)->data(), (*chunk)->size()));
      }
    } else if (!sleep_unless_stopped(stop, std::chrono::milliseconds(50))) {
      break;
    }
    if (std::chrono::steady_clock::now() >= next_fall) {
      next_fall += std::chrono::milliseconds(100);
      microphone_ = microphone_ * kFallOff;
      system_ = system_ * kFallOff;
    }
  }
  microphone_ = 0;
  system_ = 0;
  done_ = true;
}

}  // namespace velnor::recording
