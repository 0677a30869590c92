#include "webrtc/audio/audio_pump.hpp"

#include "base/thread.hpp"

namespace velnor::webrtc {
namespace {

constexpr Duration kTurn = 20ms;

}  // namespace

std::string_view AudioPump::description() {
  return "appsrc name=audsrc is-live=true do-timestamp=false format=time "
         "caps=audio/x-raw,format=F32LE,layout=interleaved,rate=48000,channels=2 ! "
         "queue leaky=downstream max-size-time=200000000 max-size-buffers=0 max-size-bytes=0 ! audioconvert ! "
         "audioresample ! opusenc bitrate=128000 inband-fec=true packet-loss-percentage=5 ! rtpopuspay pt=111 ! "
         "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000 ! webrtc.sink_1";
}

AudioPump::AudioPump(const gst::Pipeline& pipeline, audio::AudioCapture& capture)
    : appsrc_(pipeline.element("audsrc")),
      capture_(capture),
      thread_(start_thread("velnor-audio-pump", [this](std::stop_token stop) { run(stop); })) {}

void AudioPump::run(std::stop_token stop) {
  for (bool flowing = true; flowing && !stop.stop_requested();) {
    if (!on_) {
      subscription_.reset();
    } else if (!subscription_) {
      subscription_ = capture_.subscribe();
    }
    flowing = subscription_
                  ? pump_sound()
                  : sleep_unless_stopped(stop, kTurn) && push_silence(timeline_.silence_while_muted(elapsed()));
  }
}

bool AudioPump::pump_sound() {
  const auto chunk = subscription_->next(kTurn);
  if (chunk) return !timeline_.has_room(elapsed()) || push(gst::wrap_bytes((*chunk)->data(), (*chunk)->size(), *chunk));
  if (chunk.error() == audio::Silence::ended) subscription_.reset();
  return push_silence(timeline_.silence_while_starved(elapsed()));
}

bool AudioPump::push_silence(std::uint64_t frames) {
  if (frames == 0) return true;
  gst::Buffer silence(gst_buffer_new_allocate(nullptr, frames * audio::kBytesPerFrame, nullptr));
  gst_buffer_memset(silence.get(), 0, 0, frames * audio::kBytesPerFrame);
  return push(std::move(silence));
}

bool AudioPump::push(gst::Buffer samples) {
  const auto slot = timeline_.append(gst_buffer_get_size(samples.get()) / audio::kBytesPerFrame);
  samples->pts = slot.start.count();
  samples->duration = slot.length.count();
  return gst::push(appsrc_, std::move(samples)) == GST_FLOW_OK;
}

}  // namespace velnor::webrtc
