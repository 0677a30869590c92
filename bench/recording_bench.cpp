// Recording the whole screen while it scrolls, beside a plain grab-and-encode pipeline of the same minute: processor
// time and frames kept.

#include <gst/app/gstappsink.h>
#include <sys/resource.h>

#include <atomic>
#include <thread>

#include "base/process.hpp"
#include "bench/support/report.hpp"
#include "capture/screen_backend.hpp"
#include "capture/shared_capture.hpp"
#include "capture/support/viewer.hpp"
#include "gst/pipeline.hpp"
#include "gst/runtime.hpp"
#include "platform/linux/screen_services.hpp"
#include "recording/recorder.hpp"

namespace velnor::bench {
namespace {

using testing::must;
using testing::TestWindow;

constexpr auto kLength = 60s;
constexpr Rect kWholeDisplay{0, 0, 1920, 1080};
constexpr int kBand = 40;

/// Stripes that move down the screen by 8 pixels a frame, as a page that scrolls.
class Scroller {
 public:
  explicit Scroller(TestWindow& window) : window_(window) {}

  void run(std::stop_token stop) {
    for (int offset = 0; !stop.stop_requested(); offset = (offset + 8) % (2 * kBand)) {
      for (int top = offset - 2 * kBand; top < 1080; top += 2 * kBand) {
        window_.paint({0, static_cast<double>(top), 1920, kBand}, 0x3060c0);
        window_.paint({0, static_cast<double>(top + kBand), 1920, kBand}, 0xf0f0f0);
      }
      ++painted_;
      std::this_thread::sleep_for(16ms);
    }
  }
  std::uint64_t painted() const { return painted_; }

 private:
  TestWindow& window_;
  std::atomic<std::uint64_t> painted_ = 0;
};

double cpu_seconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::uint64_t frames_in(const fs::path& file) {
  auto pipeline = must(gst::Pipeline::parse("filesrc name=in ! qtdemux ! appsink name=out sync=false", "count"));
  g_object_set(pipeline.element("in").get(), "location", file.c_str(), nullptr);
  must(pipeline.set_state(GST_STATE_PLAYING));
  std::uint64_t frames = 0;
  const gst::Element sink = pipeline.element("out");
  while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink.get()), 10 * GST_SECOND)) {
    ++frames;
    gst_sample_unref(sample);
  }
  return frames;
}

struct Run {
  double cpu_percent = 0;
  std::uint64_t frames = 0;
  std::uint64_t captured = 0;
};

Run record_with_velnor(capture::SharedCapture& capture, const std::string& display, const fs::path& file) {
  auto recorder = must(recording::Recorder::open(file));
  const Instant start = std::chrono::steady_clock::now();
  const double before = cpu_seconds(RUSAGE_SELF);
  std::atomic<std::uint64_t> captured = 0;
  {
    const auto watching =
        must(capture.subscribe(display, {.fps = recording::kVideoFramesPerSecond}, [&](capture::FramePtr frame) {
          ++captured;
          recorder->push(std::move(frame),
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
          return true;
        }));
    std::this_thread::sleep_for(kLength);
  }
  must(recorder->finish(std::chrono::duration<double>(kLength).count()));
  return {(cpu_seconds(RUSAGE_SELF) - before) * 100 / std::chrono::duration<double>(kLength).count(), frames_in(file),
          captured.load()};
}

Run record_with_reference(const fs::path& file) {
  const double before = cpu_seconds(RUSAGE_CHILDREN);
  auto child = must(process::Child::spawn(
      {{"gst-launch-1.0", "-q", "-e", "ximagesrc", "use-damage=false", "!", "video/x-raw,framerate=60/1", "!",
        "videoconvert", "!", "x264enc", "speed-preset=ultrafast", "tune=zerolatency", "!", "mp4mux",
        "fragment-duration=1000", "!", "filesink", "location=" + file.string()}}));
  std::this_thread::sleep_for(kLength);
  child.signal(SIGINT);
  child.wait();
  return {(cpu_seconds(RUSAGE_CHILDREN) - before) * 100 / std::chrono::duration<double>(kLength).count(),
          frames_in(file)};
}

void run() {
  must(gst::init());
  auto system = must(platform::open_screen_system());
  capture::ScreenCaptureBackend backend(*system.screen, {*system.displays, *system.windows});
  capture::SharedCapture capture(backend);
  const std::string display = backend.list_sources().front().id;
  TestWindow window({.bounds = kWholeDisplay, .popup = true});
  const auto folder = testing::temp_dir();

  Scroller scroller(window);
  std::jthread painting([&](std::stop_token stop) { scroller.run(stop); });
  const Run velnor = record_with_velnor(capture, display, folder.path() / "velnor.mp4");
  const Run reference = record_with_reference(folder.path() / "reference.mp4");
  painting = {};

  heading(fmt::format("Recording {} s of a scrolling 1920x1080 screen", kLength.count()));
  figure("reference (ximagesrc ! x264enc ultrafast ! mp4mux): processor", reference.cpu_percent, "%");
  at_most("recorder, with its capture: processor", velnor.cpu_percent, reference.cpu_percent, "%");
  figure("reference: frames in the file", static_cast<double>(reference.frames), "");
  figure("recorder: frames captured", static_cast<double>(velnor.captured), "");
  at_least("recorder: frames kept of those captured",
           100.0 * velnor.frames / std::max<std::uint64_t>(velnor.captured, 1), 95, "%");
}

}  // namespace
}  // namespace velnor::bench

int main() { velnor::bench::run(); }
