#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <source_location>
#include <stdexcept>

#include "base/clock.hpp"
#include "base/fsutil.hpp"
#include "base/function_ref.hpp"
#include "base/guarded.hpp"
#include "base/json.hpp"

/// What every test needs.
namespace velnor::testing {

/// Generous, as it is only reached by a test that fails.
inline constexpr Duration kPatience = 30s;

/// The value of a result that has to succeed. A failure ends the test with the error and the caller's line.
template <class T>
T must(Result<T> result, std::source_location where = std::source_location::current()) {
  if (!result) throw std::runtime_error(fmt::format("{}:{}: {}", where.file_name(), where.line(), result.error()));
  return *std::move(result);
}

/// The whole text of a result's error, or "(succeeded)".
template <class T>
std::string error_of(const Result<T>& result) {
  return result ? "(succeeded)" : result.error().text();
}

/// Polls a condition until it holds: `ASSERT_TRUE(eventually([&] { return done; }));`
[[nodiscard]] bool eventually(FunctionRef<bool()> condition, Duration timeout = kPatience);

inline fsutil::TempDir temp_dir() { return must(fsutil::TempDir::create("velnor-test")); }

inline json::Value parse_json(std::string_view text) { return must(json::read<json::Value>(text)); }

/// Collects everything that is logged, at any level, while it lives.
class CapturedLog {
 public:
  CapturedLog();
  std::string text() const { return text_.copy(); }

 private:
  Guarded<std::string> text_;
  Subscription listening_;
};

/// Sets or unsets an environment variable for a scope. No other thread may be reading the environment.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv();

 private:
  std::string name_;
  std::optional<std::string> before_;
};

}  // namespace velnor::testing

namespace velnor::json {
inline void PrintTo(const Value& value, std::ostream* out) { *out << write(value); }
}  // namespace velnor::json
