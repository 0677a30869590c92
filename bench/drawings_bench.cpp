// Keeping drawings on disk: the autosave thread writes a source's whole op log each time it changed.

#include <benchmark/benchmark.h>

#include "bench/support/report.hpp"
#include "drawing/drawings.hpp"
#include "drawing/state.hpp"
#include "support/manual_clock.hpp"
#include "support/testing.hpp"

namespace velnor::bench {
namespace {

using testing::must;

constexpr int kRounds = 15;
constexpr int kOps = 10'000;
constexpr int kPoints = 32;

/// A pen stroke, as the ink engine commits one: x, y and pressure of each point, in hundredths.
json::Value stroke(int n) {
  json::Array points;
  for (int i = 0; i < kPoints; ++i) {
    points.emplace_back(static_cast<double>((n * 31 + i * 7) % 100'000) / 100);
    points.emplace_back(static_cast<double>((n * 17 + i * 11) % 56'300) / 100);
    points.emplace_back(0.5);
  }
  return json::Object{{"by", "bench"},
                      {"fields", json::Object{{"geometry", json::Object{{"points", std::move(points)}}},
                                              {"style", json::Object{{"color", "#ff3b30"}, {"width", 4}}},
                                              {"type", "stroke"},
                                              {"z", n}}},
                      {"id", fmt::format("bench:{}", n)},
                      {"kind", "set"},
                      {"seq", n}};
}

void report_persist() {
  const auto data = testing::temp_dir();
  testing::ManualClock clock;
  drawing::DrawingState state;
  drawing::DrawLogs logs(clock, state);
  drawings::DocumentRequests requests([](const std::string&, const json::Raw&) { return false; });
  const drawings::Drawings store(data.path(), clock, logs, requests);
  json::Array ops;
  for (int n = 0; n < kOps; ++n) ops.push_back(stroke(n));
  logs.commit_draw_ops("display:1", json::Value(std::move(ops)));

  std::vector<double> times;
  for (int round = 0; round < kRounds; ++round) {
    times.push_back(time_ms([&] { benchmark::DoNotOptimize(store.persist_draw_log("display:1")); }));
  }
  const auto size = fs::file_size(must(store.log_dir()) / "display-1.json");
  heading(fmt::format("Persisting an op log of {} strokes ({:.1f} MB)", kOps, static_cast<double>(size) / 1e6));
  at_most("one write", median(times), 50, "ms");
}

}  // namespace
}  // namespace velnor::bench

int main() { velnor::bench::report_persist(); }
