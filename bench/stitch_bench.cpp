// Joining one tile of a scrolling capture at 1920x1080, scrolled by 300 rows, beside grabbing the display once: a
// settle round of the capture paces itself at 40 ms, so looking at a tile has to stay well under that.

#include "base/utility.hpp"
#include "bench/support/report.hpp"
#include "capture/screen_backend.hpp"
#include "image/pixels.hpp"
#include "platform/linux/screen_services.hpp"
#include "shots/stitch.hpp"
#include "support/testing.hpp"

namespace velnor::bench {
namespace {

using testing::must;

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;
constexpr std::uint32_t kScroll = 300;
constexpr std::uint32_t kHeader = 60;
constexpr int kRounds = 20;

/// Rows of a long page that never repeat, under a fixed header: about what a page of text gives the signatures.
image::RgbaImage tile(std::uint32_t offset) {
  image::RgbaImage picture{kWidth, kHeight, image::Bytes(std::size_t{kWidth} * kHeight * 4)};
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    const std::uint32_t row = y < kHeader ? y : offset + y + 100'000;
    std::uint32_t state = row * 2654435761u + 1;
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      std::uint8_t* p = picture.bytes.data() + picture.offset(x, y);
      p[0] = static_cast<std::uint8_t>(state);
      p[1] = static_cast<std::uint8_t>(state >> 8);
      p[2] = static_cast<std::uint8_t>(state >> 16);
      p[3] = 255;
    }
  }
  return picture;
}

void run() {
  const image::RgbaImage first = tile(0);
  const image::RgbaImage next = tile(kScroll);
  const std::uint64_t budget = 24'000'000;

  std::vector<double> peeks, pushes, grabs, polls;
  auto system = must(platform::open_screen_system());
  capture::ScreenCaptureBackend backend(*system.screen, {*system.displays, *system.windows});
  const std::string display = backend.list_sources().front().id;
  for (int round = 0; round < kRounds; ++round) {
    auto stitch = *shots::stitch::Stitch::bounded(first, budget);
    std::optional<shots::stitch::Overlap> overlap;
    peeks.push_back(time_ms([&] { overlap = stitch.peek(next); }));
    if (!overlap || overlap->shift != kScroll) {
      fmt::print("the tile did not align at {} rows\n", kScroll);
      return;
    }
    pushes.push_back(time_ms([&] { stitch.push(next); }));
    bool grabbed = false;
    grabs.push_back(time_ms([&] {
      grabbed = backend.capture_frame(display, {.fps = 1, .format = capture::CaptureFormat::bgra}).has_value();
    }));
    if (!grabbed) {
      fmt::print("the display could not be grabbed\n");
      return;
    }
    // What one look of a settling step costs: the grab, the area cut out as RGBA, and the peek.
    polls.push_back(time_ms([&] {
      const auto frame = backend.capture_frame(display, {.fps = 1, .format = capture::CaptureFormat::bgra});
      const auto view = frame ? (*frame)->as_bgra() : std::unexpected(Error{"no frame"});
      if (!view) return;
      const image::RgbaImage area = image::crop_to_rgba(*view, {0, 0, view->width, view->height});
      if (area.width == kWidth && area.height == kHeight) overlap = stitch.peek(area);
    }));
  }

  heading("Scrolling capture: one 1920x1080 tile scrolled by 300 rows, medians of 20");
  figure("grabbing the display once", median(grabs), "ms");
  at_most("peek", median(peeks), 15, "ms");
  figure("push", median(pushes), "ms");
  figure("a settling look: grab, cut out and peek", median(polls), "ms");
}

}  // namespace
}  // namespace velnor::bench

int main() { velnor::bench::run(); }
