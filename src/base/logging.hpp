#pragma once

#include <fmt/core.h>

#include <memory>
#include <string_view>

#include "base/clock.hpp"
#include "base/enum_names.hpp"
#include "base/fsutil.hpp"

/// The log is the one thing that the whole process shares. Until `init`, warnings and errors go to standard error.
namespace velnor::logging {

enum class Level { trace, debug, info, warn, error, off };
ENUM_NAMES(Level, "trace", "debug", "info", "warn", "error", "off")

/// Writes lines under one target. A file declares its own: `constexpr logging::Logger kLog{"velnor::hub"};`
class Logger {
 public:
  constexpr explicit Logger(std::string_view target) : target_(target) {}

  template <class... Args>
  void trace(fmt::format_string<Args...> format, Args&&... args) const {
    write(Level::trace, format, fmt::make_format_args(args...));
  }
  template <class... Args>
  void debug(fmt::format_string<Args...> format, Args&&... args) const {
    write(Level::debug, format, fmt::make_format_args(args...));
  }
  template <class... Args>
  void info(fmt::format_string<Args...> format, Args&&... args) const {
    write(Level::info, format, fmt::make_format_args(args...));
  }
  template <class... Args>
  void warn(fmt::format_string<Args...> format, Args&&... args) const {
    write(Level::warn, format, fmt::make_format_args(args...));
  }
  template <class... Args>
  void error(fmt::format_string<Args...> format, Args&&... args) const {
    write(Level::error, format, fmt::make_format_args(args...));
  }

  /// For a failure that the caller can do nothing about: warns "step: error". Returns whether it succeeded.
  template <class T>
  bool warn_if_failed(const Result<T>& result, std::string_view step) const {
    if (!result) warn("{}: {}", step, result.error());
    return result.has_value();
  }

 private:
  void write(Level level, fmt::string_view format, fmt::format_args args) const;

  std::string_view target_;
};

/// Sends the log to standard output and to one file a day in `folder`, of which seven are kept, filtered by
/// `VELNOR_LOG` (such as "warn,velnor::hub=trace"). Ending the subscription flushes the file and stops its writer.
Result<Subscription> init(const fs::path& folder);

/// Replaces the filter: `level` for Velnor's own targets, info for everything else.
void set_level(Level level);

/// Whether a line that would otherwise repeat should be written now: true at most once an interval for each key.
bool worth_saying(std::string_view key, Duration interval);

/// Hands every line, whatever the filter says, to `listener` on the thread that logs it.
Subscription listen(std::function<void(Level, std::string_view line)> listener);

}  // namespace velnor::logging
