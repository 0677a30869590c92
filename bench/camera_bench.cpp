// The virtual camera: from a frame handed to the host's feed to the same frame in a camera program's hands, beside a
// direct pair of PipeWire's own GStreamer elements, and what the service and the feeder cost at 30 frames a second.

#include <gst/app/gstappsink.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "base/env.hpp"
#include "base/guarded.hpp"
#include "base/process.hpp"
#include "base/text.hpp"
#include "bench/support/report.hpp"
#include "camera_ext/programs.hpp"
#include "camera_ext/vcam_feed.hpp"
#include "gst/pipeline.hpp"
#include "gst/runtime.hpp"
#include "support/testing.hpp"

namespace velnor::bench {
namespace {

using testing::eventually;
using testing::must;

constexpr auto kLength = 20s;
constexpr auto kInterval = std::chrono::microseconds(1'000'000 / 30);
/// The camera sends on a 30 Hz timer of its own, and a frame waits for its next tick: how long depends on where the
/// two clocks stand, which one run would fix by accident. Sending a little slower, one frame's time over the whole
/// run, goes through every phase once, so the figure is their average.
constexpr auto kDrift = kInterval / (kLength / kInterval);
constexpr std::size_t kFrameBytes = 5120 * 720;

/// Frames numbered in their first bytes, each sent at a known moment; a viewer's sample names the frame it shows.
class Stamps {
 public:
  std::vector<std::uint8_t> frame(std::uint32_t number) {
    std::vector<std::uint8_t> pixels(kFrameBytes, 0x80);
    stamp(pixels.data(), number);
    return pixels;
  }

  /// Numbers a frame that is about to go.
  void stamp(std::uint8_t* pixels, std::uint32_t number) {
    std::memcpy(pixels, &number, 4);
    const std::uint32_t check = ~number;
    std::memcpy(pixels + 4, &check, 4);
    auto state = state_.lock();
    state->sent.resize(number + 1);
    state->sent[number] = Instant::clock::now();
  }

  /// A frame arrived, on a thread of the viewer's: its delay is counted the first time it is seen. A repeat of an
  /// earlier frame is no news.
  void received(const std::uint8_t* pixels) {
    std::uint32_t number = 0;
    std::uint32_t check = 0;
    std::memcpy(&number, pixels, 4);
    std::memcpy(&check, pixels + 4, 4);
    if (check != ~number) return;
    const Instant now = Instant::clock::now();
    auto state = state_.lock();
    if (number >= state->sent.size() || number <= state->last_seen) return;
    state->last_seen = number;
    state->delays.push_back(to_ms(now - state->sent[number]));
  }

  std::vector<double> delays() const { return state_.lock()->delays; }

 private:
  struct State {
    std::vector<Instant> sent;
    std::int64_t last_seen = -1;
    std::vector<double> delays;
  };
  Guarded<State> state_;
};

/// A camera program: every frame that reaches it goes to `stamps`. `source` picks what it reads.
gst::Pipeline viewer(const std::string& source, Stamps& stamps) {
  auto pipeline = must(gst::Pipeline::parse("pipewiresrc " + source +
                                                " ! video/x-raw,format=BGRA,width=1280,height=720"
                                                " ! appsink name=out sync=false emit-signals=true",
                                            "bench viewer"));
  const auto on_sample = +[](GstAppSink* sink, gpointer data) {
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (sample == nullptr) return GST_FLOW_OK;
    GstMapInfo map{};
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      if (map.size >= 8) static_cast<Stamps*>(data)->received(map.data);
      gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
  };
  g_signal_connect(pipeline.element("out").get(), "new-sample", G_CALLBACK(on_sample), &stamps);
  must(pipeline.set_state(GST_STATE_PLAYING));
  return pipeline;
}

/// Processor seconds that a process has used so far.
double cpu_seconds(pid_t pid) {
  const auto stat = fsutil::read_file(fmt::format("/proc/{}/stat", pid));
  if (!stat) return 0;
  // The fields after the program's name, which may hold spaces and ends with ')'.
  const std::string after_name = stat->substr(stat->rfind(')') + 2);
  const auto fields = text::split(after_name, ' ');
  const auto ticks = [&](std::size_t field) { return text::parse_number<double>(fields.at(field)).value_or(0); };
  return (ticks(11) + ticks(12)) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

/// The feeder that the feed started: a child of this process that runs the feeder's program.
std::optional<pid_t> feeder_pid(const fs::path& feeder) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const auto pid = text::parse_number<pid_t>(entry.path().filename().string());
    if (!pid) continue;
    std::error_code error;
    if (fs::read_symlink(entry.path() / "exe", error) != fs::canonical(feeder, error)) continue;
    const auto stat = fsutil::read_file(entry.path() / "stat");
    if (!stat) continue;
    const std::string after_name = stat->substr(stat->rfind(')') + 2);
    if (text::parse_number<pid_t>(text::split(after_name, ' ').at(1)) == ::getpid()) return pid;
  }
  return std::nullopt;
}

/// Sends numbered frames at 30 a second (less the drift) for `kLength`, by `send`.
void send_frames(Stamps& stamps, const std::function<void(std::vector<std::uint8_t>)>& send) {
  const Instant end = Instant::clock::now() + kLength;
  Instant next = Instant::clock::now();
  for (std::uint32_t number = 0; Instant::clock::now() < end; ++number) {
    send(stamps.frame(number));
    next += kInterval + kDrift;
    std::this_thread::sleep_until(next);
  }
}

void report(std::string_view what, const Stamps& stamps) {
  const auto delays = stamps.delays();
  figure(fmt::format("{}: frames seen", what), static_cast<double>(delays.size()), "");
  figure(fmt::format("{}: median", what), median(delays), "ms");
  figure(fmt::format("{}: 95th percentile", what), percentile(delays, 0.95), "ms");
}

void run() {
  must(gst::init());
  const auto programs = camera_ext::Programs::beside(must(env::executable()));
  heading(fmt::format("The virtual camera at 30 frames a second, {} s each", kLength.count()));

  Stamps direct;
  {
    // The viewer stands where the camera's sink does, and the source links to it as the feeder does. The viewer
    // starts only once it has a source, and the source finds it only once the sound server lists it.
    std::optional<gst::Pipeline> camera;
    std::jthread starting([&] {
      camera.emplace(viewer(R"(stream-properties="props,media.class=Video/Sink,node.name=bench-direct")", direct));
    });
    std::this_thread::sleep_for(1s);
    // The test source paints into the sink's own buffers, which is the sink's one sound path; each is numbered on
    // its way in.
    auto source = must(gst::Pipeline::parse(
        "videotestsrc is-live=true pattern=solid-color "
        "! video/x-raw,format=BGRA,width=1280,height=720,framerate=30/1 "
        "! identity name=stamp signal-handoffs=true ! pipewiresink sync=false target-object=bench-direct",
        "bench source"));
    struct Numbering {
      Stamps& stamps;
      std::uint32_t next = 0;
    } numbering{direct};
    const auto on_buffer = +[](GstElement*, GstBuffer* buffer, gpointer data) {
      auto& numbering = *static_cast<Numbering*>(data);
      GstMapInfo map{};
      if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) return;
      if (map.size >= 8) numbering.stamps.stamp(map.data, numbering.next++);
      gst_buffer_unmap(buffer, &map);
    };
    g_signal_connect(source.element("stamp").get(), "handoff", G_CALLBACK(on_buffer), &numbering);
    must(source.set_state(GST_STATE_PLAYING));
    starting.join();
    std::this_thread::sleep_for(kLength);
    must(source.set_state(GST_STATE_NULL));
    report("pipewiresink sync=false to pipewiresrc (reference)", direct);
  }

  auto service = must(process::Child::spawn({{programs.service.string()}}));
  const auto vending = [&] {
    const auto probe = process::run({{programs.feeder.string(), "--probe"}}, 10s);
    return probe && probe->status.success();
  };
  if (!eventually(vending)) return fmt::print("  the camera did not come up\n");
  Stamps through_camera;
  {
    const auto camera = viewer("target-object=Velnor.Video", through_camera);
    const auto feed = camera_ext::VcamFeed::open(programs.feeder);
    // Until the feeder is linked, the camera shows its placeholder.
    feed->write_bgra(through_camera.frame(0));
    if (!eventually([&] { return feeder_pid(programs.feeder).has_value(); })) return;
    const pid_t feeder = *feeder_pid(programs.feeder);
    std::this_thread::sleep_for(1s);
    const double service_before = cpu_seconds(service.pid());
    const double feeder_before = cpu_seconds(feeder);
    send_frames(through_camera, [&](std::vector<std::uint8_t> frame) { feed->write_bgra(frame); });
    const double seconds = std::chrono::duration<double>(kLength).count();
    report("VcamFeed::write_bgra to a camera program", through_camera);
    figure("velnor-camera: processor", (cpu_seconds(service.pid()) - service_before) * 100 / seconds, "%");
    figure("velnor-camera-feeder: processor", (cpu_seconds(feeder) - feeder_before) * 100 / seconds, "%");
  }
  service.signal(SIGTERM);
  service.wait();
}

}  // namespace
}  // namespace velnor::bench

int main() { velnor::bench::run(); }
