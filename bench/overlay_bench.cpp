// What a mapped overlay costs the capture of the display that it lies over, which must leave it out: full-screen
// scrolling at 1920x1080, with the overlay and without it, in alternating rounds of one run.

#include <fcntl.h>

#include <ctime>
#include <future>
#include <thread>

#include "base/process.hpp"
#include "base/unique_fd.hpp"
#include "base/utility.hpp"
#include "bench/support/report.hpp"
#include "capture/screen_backend.hpp"
#include "capture/shared_capture.hpp"
#include "capture/support/viewer.hpp"
#include "platform/linux/screen_services.hpp"
#include "platform/shell.hpp"
#include "support/testing.hpp"

namespace velnor::bench {
namespace {

using testing::must;

constexpr int kRounds = 4;
constexpr Duration kRound = 3s;
constexpr Duration kSettle = 500ms;

/// An overlay with some ink on it: a transparent page with one half-transparent stroke.
constexpr std::string_view kPage = R"html(<!doctype html>
<html><body style="margin:0;background:transparent">
<svg width="1920" height="1080"><path d="M100 500 C 600 100, 1200 900, 1800 400" stroke="rgba(255,0,0,0.6)"
  stroke-width="12" fill="none"/></svg>
</body></html>)html";
constexpr std::array kPages{platform::EmbeddedFile{"overlay.html", kPage}};

double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

struct Round {
  double fps;
  double cpu_percent;
};

/// Frames that reach a viewer of the display in one round, and this process's share of one core meanwhile.
Round measure(capture::SharedCapture& capture, const std::string& display) {
  std::atomic<int> frames = 0;
  const auto watching = must(capture.subscribe(display, {.fps = 60}, [&](capture::FramePtr) {
    ++frames;
    return true;
  }));
  std::this_thread::sleep_for(kSettle);
  const int frames_before = frames;
  const double cpu_before = cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(kRound);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {(frames - frames_before) / elapsed, 100 * (cpu_seconds() - cpu_before) / elapsed};
}

void run() {
  platform::ProtectedWindows protected_windows;
  platform::Shell* shell =
      must(platform::open_shell({.name = "Overlay bench", .pages = kPages, .protected_windows = &protected_windows}))
          .release();
  const auto on_main = [shell](std::function<void()> work) {
    std::promise<void> done;
    shell->post([&] {
      work();
      done.set_value();
    });
    done.get_future().get();
  };

  std::jthread measuring([&] {
    const ScopeExit quit([shell] { shell->quit(); });
    auto system = must(platform::open_screen_system(&protected_windows));
    capture::ScreenCaptureBackend backend(*system.screen, {*system.displays, *system.windows});
    capture::SharedCapture capture(backend);
    const std::string display = backend.list_sources().front().id;
    const UniqueFd nowhere(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    const auto scene = must(process::Child::spawn({{"build/release/bin/scene", "scrolling", "0", "0", "1920", "1080"}},
                                                  {.out = nowhere.get()}));
    std::this_thread::sleep_for(kSettle);

    std::unique_ptr<platform::PageWindow> overlay;
    on_main([&] {
      overlay = must(shell->open_window(
          {.kind = platform::WindowKind::overlay, .label = "overlay:" + display, .page = "overlay.html"}));
      overlay->set_ignores_mouse(true);
      overlay->set_frame({0, 0, 1920, 1080});
    });

    std::vector<double> bare_fps, bare_cpu, covered_fps, covered_cpu;
    for (int round = 0; round < kRounds; ++round) {
      on_main([&] {
        overlay->hide();
        overlay->set_protected(false);
      });
      const Round bare = measure(capture, display);
      on_main([&] {
        overlay->set_protected(true);
        overlay->show_without_focus();
        overlay->set_level(platform::window_level::overlay);
      });
      const Round covered = measure(capture, display);
      bare_fps.push_back(bare.fps);
      bare_cpu.push_back(bare.cpu_percent);
      covered_fps.push_back(covered.fps);
      covered_cpu.push_back(covered.cpu_percent);
    }
    on_main([&] { overlay.reset(); });

    heading("Capture of full-screen scrolling at 1920x1080, with its overlay mapped and left out, medians");
    figure("without an overlay: frame rate", median(bare_fps), "1/s");
    at_least("with the overlay: frame rate", median(covered_fps), 0.95 * median(bare_fps), "1/s");
    figure("without an overlay: share of one core", median(bare_cpu), "%");
    at_most("with the overlay: share of one core", median(covered_cpu), median(bare_cpu) + 15, "%");
  });
  shell->run({.on_command = [](platform::CommandCall call) { call.respond(json::Raw{}); }, .on_reopen = [](bool) {}});
  measuring.join();
  delete shell;
}

}  // namespace
}  // namespace velnor::bench

int main() { velnor::bench::run(); }
