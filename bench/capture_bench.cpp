// How long a change on the screen takes to reach a subscriber as a frame, beside one whole grab and conversion.

#include <ctime>
#include <thread>

#include "base/dropping_queue.hpp"
#include "bench/support/report.hpp"
#include "capture/screen_backend.hpp"
#include "capture/shared_capture.hpp"
#include "capture/stream/converter.hpp"
#include "capture/support/viewer.hpp"
#include "platform/linux/screen_services.hpp"

namespace velnor::bench {
namespace {

using capture::FramePtr;
using testing::Colour;
using testing::must;
using testing::TestWindow;

constexpr int kSamples = 60;
constexpr Rect kWholeDisplay{0, 0, 1920, 1080};
constexpr Rect kPatch{100, 100, 64, 64};
/// Longer than a frame, so that no sample waits for its turn.
constexpr Duration kPause = 25ms;

Colour colour_of(int sample) { return sample % 2 == 0 ? 0x2040e0 : 0xe0c020; }

double whole_grab_ms(platform::ScreenSystem& system, TestWindow& window) {
  const auto grabber = must(system.screen->grab_display(system.displays->list().front().number, {}));
  capture::FrameConverter converter(capture::CaptureFormat::nv12, {2, 2}, std::nullopt);
  std::vector<double> times;
  for (int sample = 0; sample < kSamples; ++sample) {
    window.fill(colour_of(sample));
    std::this_thread::sleep_for(kPause);
    times.push_back(time_ms([&] { converter.convert(grabber->grab().value()); }));
  }
  return median(times);
}

/// The time includes the painting, and for a display the desktop's compositor.
void report_changes(std::string_view name, capture::SharedCapture& capture, const std::string& source,
                    capture::StreamOptions options, TestWindow& window) {
  DroppingQueue<FramePtr> frames(1);
  options.fps = 60;
  const auto watching = must(capture.subscribe(source, options, [&](FramePtr frame) {
    frames.push(std::move(frame));
    return true;
  }));
  const auto await_colour = [&](Colour colour) {
    for (FramePtr frame; !frame || !testing::looks_like(testing::colour_at(*frame, {105, 105}), colour);) {
      frame = frames.pop(std::chrono::steady_clock::now() + testing::kPatience).value();
    }
  };
  for (const auto& [extent, part] : {std::pair("a patch", kPatch), std::pair("everything", kWholeDisplay)}) {
    std::vector<double> times;
    for (int sample = 0; sample < kSamples; ++sample) {
      std::this_thread::sleep_for(kPause);
      times.push_back(time_ms([&] {
        window.paint(part, colour_of(sample));
        await_colour(colour_of(sample));
      }));
    }
    figure(fmt::format("{}: {} changes", name, extent), median(times), "ms");
  }
}

double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

double still_cpu_percent(capture::SharedCapture& capture, const std::string& source) {
  testing::Viewer viewer;
  const auto watching = must(capture.subscribe(source, {.fps = 60}, viewer.sink()));
  std::this_thread::sleep_for(500ms);
  const double before = cpu_seconds();
  std::this_thread::sleep_for(1s);
  return (cpu_seconds() - before) * 100;
}

void run() {
  auto system = must(platform::open_screen_system());
  capture::ScreenCaptureBackend backend(*system.screen, {*system.displays, *system.windows});
  capture::SharedCapture capture(backend);
  const std::string display = backend.list_sources().front().id;
  TestWindow window({.bounds = kWholeDisplay, .popup = true});
  const TestWindow overlay({.bounds = {800, 400, 400, 300}, .popup = true});

  heading("Capture at 1920x1080: from painting to a frame, medians");
  figure("reference: one whole grab and conversion", whole_grab_ms(system, window), "ms");
  report_changes("display", capture, display, {}, window);
  report_changes("display at 1600x900", capture, display, {.max_output = {{1600, 900}}}, window);
  report_changes("display without a window", capture, display, {.exclude_windows = {overlay.number()}}, window);
  report_changes("window", capture, window.source_id(), {}, window);
  figure("processor while nothing changes", still_cpu_percent(capture, display), "%");
}

}  // namespace
}  // namespace velnor::bench

int main() { velnor::bench::run(); }
