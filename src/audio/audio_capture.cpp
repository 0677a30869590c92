#include "audio/audio_capture.hpp"

#include <gst/app/gstappsink.h>

#include <atomic>

#include "base/logging.hpp"
#include "base/signal.hpp"
#include "gst/callbacks.hpp"
#include "gst/devices.hpp"
#include "gst/pipeline.hpp"
#include "gst/runtime.hpp"

namespace velnor::audio {
namespace {

constexpr logging::Logger kLog{"velnor::audio_capture"};
constexpr Duration kRetryPause = 3s;
constexpr std::chrono::microseconds kChunkLength = 10ms;
constexpr std::size_t kMostQueuedChunks = 32;

AudioChunk pull_chunk(GstAppSink* sink) {
  const Handle<GstSample, gst_sample_unref> sample(gst_app_sink_pull_sample(sink));
  if (!sample) return nullptr;
  GstBuffer* buffer = gst_sample_get_buffer(sample.get());
  auto chunk = std::make_shared<std::string>(gst_buffer_get_size(buffer), '\0');
  gst_buffer_extract(buffer, 0, chunk->data(), chunk->size());
  return chunk;
}

/// The sound server's own name of its default output. "@DEFAULT_MONITOR@" would be the monitor of the default
/// *source*, which is the microphone once one is chosen as the default input.
std::optional<std::string> default_sink_name() {
  GstDeviceMonitor* const monitor = gst::device_monitor();
  if (monitor == nullptr) return std::nullopt;
  std::optional<std::string> found;
  GList* devices = gst_device_monitor_get_devices(monitor);
  for (GList* item = devices; item != nullptr && !found; item = item->next) {
    GObject* device = G_OBJECT(item->data);
    if (!gst_device_has_classes(GST_DEVICE(device), "Audio/Sink")) continue;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name") == nullptr) continue;
    GstStructure* properties = gst_device_get_properties(GST_DEVICE(device));
    gboolean is_default = FALSE;
    if (properties != nullptr) {
      gst_structure_get_boolean(properties, "is-default", &is_default);
      gst_structure_free(properties);
    }
    if (is_default == TRUE) found = glib::take_string(gst::property<gchar*>(device, "internal-name"));
  }
  g_list_free_full(devices, gst_object_unref);
  if (found && found->empty()) found.reset();
  return found;
}

}  // namespace

std::string system_audio_device() {
  if (gst::init()) {
    if (const auto sink = default_sink_name()) return *sink + ".monitor";
  }
  return "@DEFAULT_MONITOR@";
}

/// What the pipeline's thread touches.
struct AudioCapture::Feed {
  Signal<AudioChunk> chunks;
  std::atomic<bool> failed = false;
};

struct AudioCapture::Stream {
  /// Records the monitor of the default output. A source that fails sends the end of the stream.
  static Result<std::shared_ptr<Stream>> start(const std::shared_ptr<Feed>& feed) {
    TRY(gst::init());
    const std::string description = fmt::format(
        "pulsesrc name=source client-name=Velnor latency-time={} "
        "! audio/x-raw,format=F32LE,layout=interleaved,rate={},channels={} "
        "! appsink name=sink emit-signals=true sync=false",
        kChunkLength.count(), kSampleRate, kChannels);
    auto pipeline = TRY(gst::Pipeline::parse(description, "system audio"));
    g_object_set(pipeline.element("source").get(), "device", system_audio_device().c_str(), nullptr);
    const gst::Element sink = pipeline.element("sink");
    gst::connect(sink.get(), "new-sample", [feed](GstAppSink* from) {
      if (const AudioChunk chunk = pull_chunk(from)) feed->chunks.emit(chunk);
      return GST_FLOW_OK;
    });
    gst::connect(sink.get(), "eos", [feed](GstAppSink*) { feed->failed = true; });
    TRY(pipeline.set_state(GST_STATE_PLAYING));
    return std::make_shared<Stream>(feed, std::move(pipeline));
  }

  std::shared_ptr<Feed> feed;
  gst::Pipeline pipeline;
};

std::optional<AudioSubscription> AudioCapture::subscribe() {
  const auto state = state_.lock();
  const bool failed = state->feed && state->feed->failed;
  if (auto running = failed ? nullptr : state->stream.lock()) return AudioSubscription(std::move(running));
  const Instant now = std::chrono::steady_clock::now();
  if (failed && now < state->started + kRetryPause) return std::nullopt;

  *state = {.feed = std::make_shared<Feed>(), .started = now};
  auto stream = Stream::start(state->feed);
  if (!kLog.warn_if_failed(stream, "system audio capture cannot start")) {
    state->feed->failed = true;
    return std::nullopt;
  }
  state->stream = *stream;
  return AudioSubscription(*std::move(stream));
}

AudioSubscription::AudioSubscription(std::shared_ptr<AudioCapture::Stream> stream)
    : stream_(std::move(stream)),
      queue_(std::make_shared<DroppingQueue<AudioChunk>>(kMostQueuedChunks)),
      listening_(stream_->feed->chunks.connect([queue = queue_](const AudioChunk& chunk) { queue->push(chunk); })) {}

Result<AudioChunk, Silence> AudioSubscription::next(Duration timeout) {
  if (auto chunk = queue_->pop(std::chrono::steady_clock::now() + timeout)) return *std::move(chunk);
  return std::unexpected(stream_->feed->failed ? Silence::ended : Silence::timed_out);
}

}  // namespace velnor::audio
