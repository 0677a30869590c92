#pragma once

#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "base/function_ref.hpp"

/// How benchmarks measure and print. A missed target is reported, never a failure.
namespace velnor::bench {

/// The sample below which `fraction` of them lie.
double percentile(std::vector<double> samples, double fraction);
inline double median(std::vector<double> samples) { return percentile(std::move(samples), 0.5); }

inline double to_ms(Duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

/// How long one call takes, in milliseconds.
double time_ms(FunctionRef<void()> call);

void heading(std::string_view title);
void figure(std::string_view name, double value, std::string_view unit);
void at_most(std::string_view name, double value, double limit, std::string_view unit);
void at_least(std::string_view name, double value, double limit, std::string_view unit);

}  // namespace velnor::bench
