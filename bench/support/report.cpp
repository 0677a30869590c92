#include "bench/support/report.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

namespace velnor::bench {
namespace {

void print(std::string_view name, double value, std::string_view unit, std::string_view remark) {
  fmt::print("  {:<52} {:>10.3f} {:<6} {}\n", name, value, unit, remark);
  std::fflush(stdout);
}

}  // namespace

double percentile(std::vector<double> samples, double fraction) {
  if (samples.empty()) return std::nan("");
  std::ranges::sort(samples);
  return samples[std::min(samples.size() - 1,
                          static_cast<std::size_t>(fraction * static_cast<double>(samples.size())))];
}

double time_ms(FunctionRef<void()> call) {
  const Instant start = Instant::clock::now();
  call();
  return to_ms(Instant::clock::now() - start);
}

void heading(std::string_view title) { fmt::print("\n{}\n", title); }

void figure(std::string_view name, double value, std::string_view unit) { print(name, value, unit, ""); }

void at_most(std::string_view name, double value, double limit, std::string_view unit) {
  print(name, value, unit, fmt::format("target at most {:.4g}: {}", limit, value <= limit ? "met" : "MISSED"));
}

void at_least(std::string_view name, double value, double limit, std::string_view unit) {
  print(name, value, unit, fmt::format("target at least {:.4g}: {}", limit, value >= limit ? "met" : "MISSED"));
}

}  // namespace velnor::bench
