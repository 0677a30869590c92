// Drawing the pointer: the texture catalogue that Settings asks for on every change, and one mark laid into a
// flattened capture, beside the flattening itself.

#include <benchmark/benchmark.h>

#include "bench/support/report.hpp"
#include "cursor/mark.hpp"
#include "cursor/sprites.hpp"
#include "platform/linux/input_services.hpp"
#include "support/testing.hpp"

namespace velnor::bench {
namespace {

using testing::must;

constexpr int kRounds = 31;

/// A frame with detail enough that its file is not trivially small.
std::vector<std::uint8_t> busy_frame(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>((i * 7 / 13 + i / 7919) % 251);
  return pixels;
}

void report_catalogue() {
  const auto data = testing::temp_dir();
  const auto system = must(platform::open_cursor());
  const cursor::Registry registry(data.path(), cursor::NameTable::read(*system));
  std::size_t rows = 0;
  std::vector<double> times;
  for (int round = 0; round < kRounds; ++round) {
    times.push_back(time_ms([&] {
      const auto catalog = cursor::catalog(std::nullopt, std::nullopt, registry, *system);
      rows = catalog.textures.size();
      benchmark::DoNotOptimize(catalog);
    }));
  }
  heading(fmt::format("The texture catalogue, {} rows as PNG", rows));
  at_most("whole catalogue", median(times), 50, "ms");
}

void report_mark() {
  const auto data = testing::temp_dir();
  // Any opaque shape stands for the busy cursor here.
  cursor::Registry registry(data.path(), cursor::NameTable({{"wait", cursor::Fingerprint().set()}}));
  const std::uint32_t side = 32;
  const auto busy = registry.ensure(
      {{side, side, image::Bytes(std::size_t{side} * side * 4, 255)}, {side / 2.0, side / 2.0}, 16, 16, 1});
  const cursor::CursorMark mark{.at = {960, 540}, .cursor = busy, .style = {.texture = "black", .size = 4}};

  const std::vector<std::uint8_t> pixels = busy_frame(1920, 1080);
  const image::BgraView frame{1920, 1080, pixels};
  const image::FlattenLayers layers{.mark = cursor::mark_layer(mark, registry, 2)};
  std::vector<double> marks;
  std::vector<double> flattens;
  for (int round = 0; round < kRounds; ++round) {
    marks.push_back(time_ms([&] { benchmark::DoNotOptimize(cursor::mark_layer(mark, registry, 2)); }));
    flattens.push_back(time_ms([&] { benchmark::DoNotOptimize(image::composite_flattened_png(frame, layers, {})); }));
  }
  heading(fmt::format("A \"wait\" mark at size 4 and scale 2 ({} × {} px), in a 1920 × 1080 capture",
                      layers.mark->sprite.width, layers.mark->sprite.height));
  figure("the mark", median(marks), "ms");
  figure("flattening the capture", median(flattens), "ms");
  at_most("mark / flattening", median(marks) / median(flattens), 0.1, "x");

  // The largest that a damaged record can ask for: the arrow 4096 pixels tall.
  const cursor::CursorMark largest{.style = {.size = 4}};
  const double scale = 3657 / 80.0;
  std::vector<double> times;
  for (int round = 0; round < 3; ++round) {
    times.push_back(time_ms([&] { benchmark::DoNotOptimize(cursor::render_mark_in(largest, registry, scale)); }));
  }
  figure(fmt::format("the largest mark, {} px tall", cursor::render_mark_in(largest, registry, scale)->pixels.height),
         median(times), "ms");
}

}  // namespace
}  // namespace velnor::bench

int main() {
  velnor::bench::report_catalogue();
  velnor::bench::report_mark();
}
