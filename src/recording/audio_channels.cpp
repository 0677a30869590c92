#include "recording/audio_channels.hpp"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>

#include <cmath>
#include <mutex>

#include "base/thread.hpp"
#include "gst/callbacks.hpp"
#include "gst/pipeline.hpp"
#include "gst/runtime.hpp"
#include "recording/log.hpp"

namespace velnor::recording {
namespace {

constexpr auto kWavLaunch =
    "appsrc name=sound format=time is-live=false max-bytes=0"
    " caps=audio/x-raw,format=F32LE,layout=interleaved,rate=48000,channels=2 ! wavenc ! filesink name=file";
constexpr auto kMicrophoneLaunch =
    "pulsesrc name=source client-name=Velnor ! audioconvert ! audioresample"
    " ! audio/x-raw,format=F32LE,layout=interleaved,rate=48000,channels=2 ! appsink name=sink emit-signals=true"
    " sync=false";
constexpr std::chrono::seconds kFinishTimeout{10};

}  // namespace

std::optional<SoundPlacement::Step> SoundPlacement::place(std::optional<SoundMoment> at, std::uint64_t frames) {
  if (!at || !std::isfinite(at->at_secs)) {
    left_out_ = start_secs_.has_value();
    return std::nullopt;
  }
  Step step;
  const bool new_span = std::exchange(span_, at->span) != at->span;
  if (!start_secs_) {
    start_secs_ = at->at_secs;
  } else if (std::exchange(left_out_, false) || new_span) {
    const double secs = std::max(at->at_secs - *start_secs_, 0.0);
    const auto due = static_cast<std::uint64_t>(std::llround(secs * audio::kSampleRate));
    if (due > frames_) {
      step.silence = due - frames_;
      owed_ = 0;
    } else {
      owed_ = frames_ - due;
    }
  }
  step.skip = std::min(owed_, frames);
  owed_ -= step.skip;
  frames_ += step.silence + frames - step.skip;
  return step;
}

/// The WAV file of one channel. Any thread may push; pushing never waits.
struct AudioChannel::Writer {
  static Result<std::shared_ptr<Writer>> open(fs::path file, SoundClock clock) {
    TRY(gst::init());
    auto pipeline = TRY(gst::Pipeline::parse(kWavLaunch, "recording sound"));
    g_object_set(pipeline.element("file").get(), "location", file.c_str(), nullptr);
    auto writer = std::make_shared<Writer>(std::move(file), std::move(clock), std::move(pipeline));
    TRY(writer->pipeline.set_state(GST_STATE_PLAYING));
    return writer;
  }

  Writer(fs::path at, SoundClock sound_clock, gst::Pipeline launched)
      : file(std::move(at)),
        clock(std::move(sound_clock)),
        pipeline(std::move(launched)),
        source(pipeline.element("sound")) {}

  void push(const void* bytes, std::size_t size) {
    const auto at = clock();
    const std::lock_guard lock(mutex);
    const std::uint64_t given = size / audio::kBytesPerFrame;
    if (finished || given == 0) return;
    const std::uint64_t before = placement.frames();
    const auto step = placement.place(at, given);
    if (!step) return;
    if (step->silence > 0) {
      const std::size_t silent = step->silence * audio::kBytesPerFrame;
      gst::Buffer buffer(gst_buffer_new_allocate(nullptr, silent, nullptr));
      gst_buffer_memset(buffer.get(), 0, 0, silent);
      push_at(std::move(buffer), before);
    }
    if (step->skip == given) return;
    const std::size_t skipped = step->skip * audio::kBytesPerFrame;
    gst::Buffer buffer(gst_buffer_new_allocate(nullptr, given * audio::kBytesPerFrame - skipped, nullptr));
    gst_buffer_fill(buffer.get(), 0, static_cast<const std::byte*>(bytes) + skipped,
                    given * audio::kBytesPerFrame - skipped);
    push_at(std::move(buffer), before + step->silence);
  }

  void push_at(gst::Buffer buffer, std::uint64_t frame) {
    GST_BUFFER_PTS(buffer.get()) = frame * GST_SECOND / audio::kSampleRate;
    gst::push(source, std::move(buffer));
  }

  /// The channel's start, once its file is whole.
  std::optional<double> finish() {
    {
      const std::lock_guard lock(mutex);
      if (std::exchange(finished, true)) return std::nullopt;
    }
    gst_app_src_end_of_stream(GST_APP_SRC(source.get()));
    auto ended = pipeline.wait_for_end(kFinishTimeout);
    (void)pipeline.set_state(GST_STATE_NULL);
    if (!ended) kLog.warn("sound of the recording not finished: {}", ended.error());
    const std::lock_guard lock(mutex);
    if (!ended || placement.frames() == 0) return std::nullopt;
    return placement.start_secs();
  }

  const fs::path file;
  const SoundClock clock;
  gst::Pipeline pipeline;
  const gst::Element source;
  std::mutex mutex;
  SoundPlacement placement;
  bool finished = false;
};

AudioChannel::AudioChannel(captures::annot::AudioChannelKind kind, std::shared_ptr<Writer> writer)
    : kind_(kind), writer_(std::move(writer)) {}

AudioChannel::~AudioChannel() { finish(); }

Result<std::unique_ptr<AudioChannel>> AudioChannel::system_audio(audio::AudioCapture& capture, fs::path file,
                                                                 SoundClock clock) {
  auto subscription = capture.subscribe();
  if (!subscription) return fail("system audio can't be recorded");
  auto writer = TRY(Writer::open(std::move(file), std::move(clock)));
  std::unique_ptr<AudioChannel> channel(new AudioChannel(captures::annot::AudioChannelKind::system, writer));
  channel->pump_ =
      start_thread("recording-sound", [writer, sound = *std::move(subscription)](std::stop_token stop) mutable {
        while (!stop.stop_requested()) {
          auto chunk = sound.next(std::chrono::milliseconds(100));
          if (chunk) {
            writer->push((*chunk)->data(), (*chunk)->size());
          } else if (chunk.error() == audio::Silence::ended) {
            kLog.warn("system audio ended during the recording");
            return;
          }
        }
      });
  return channel;
}

Result<std::shared_ptr<void>> open_microphone(const std::optional<std::string>& device,
                                              std::function<void(const void* bytes, std::size_t size)> take) {
  TRY(gst::init());
  auto input = std::make_shared<gst::Pipeline>(TRY(gst::Pipeline::parse(kMicrophoneLaunch, "microphone")));
  if (device) g_object_set(input->element("source").get(), "device", device->c_str(), nullptr);
  gst::connect(input->element("sink").get(), "new-sample", [take = std::move(take)](GstAppSink* sink) {
    const Handle<GstSample, gst_sample_unref> sample(gst_app_sink_pull_sample(sink));
    if (!sample) return GST_FLOW_OK;
    GstMapInfo map{};
    GstBuffer* buffer = gst_sample_get_buffer(sample.get());
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      take(map.data, map.size);
      gst_buffer_unmap(buffer, &map);
    }
    return GST_FLOW_OK;
  });
  TRY(input->set_state(GST_STATE_PLAYING), "starting the microphone");
  return std::shared_ptr<void>(std::move(input));
}

Result<std::unique_ptr<AudioChannel>> AudioChannel::microphone(const std::optional<std::string>& device, fs::path file,
                                                               SoundClock clock) {
  auto writer = TRY(Writer::open(std::move(file), std::move(clock)));
  auto input =
      TRY(open_microphone(device, [writer](const void* bytes, std::size_t size) { writer->push(bytes, size); }));
  std::unique_ptr<AudioChannel> channel(new AudioChannel(captures::annot::AudioChannelKind::microphone, writer));
  channel->source_ = std::move(input);
  return channel;
}

std::optional<captures::annot::AudioChannelMeta> AudioChannel::placed() const {
  const std::lock_guard lock(writer_->mutex);
  const auto start = writer_->placement.start_secs();
  if (!start || writer_->placement.frames() == 0) return std::nullopt;
  return captures::annot::AudioChannelMeta{kind_, *start};
}

std::optional<captures::FinishedChannel> AudioChannel::finish() {
  pump_ = {};
  source_.reset();
  const auto start = writer_->finish();
  if (!start) return std::nullopt;
  return captures::FinishedChannel{kind_, writer_->file, *start};
}

}  // namespace velnor::recording
