#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.hpp"

/// Titles that the library suggests for captures that the operator has not named, from a template such as
/// "{app} — {window}".
namespace velnor::captures::naming {

inline constexpr std::string_view kDefaultTemplate = "{app} — {window}";

/// A time of day as the operator's clock shows it: the instant and the offset of local time then.
struct LocalTime {
  WallTime utc;
  std::chrono::seconds offset{0};
};

/// The facts of one capture that a template may name.
struct NamingContext {
  std::optional<LocalTime> at;
  std::string kind;
  std::string shortid;
  std::optional<std::string> app;
  std::optional<std::string> window;
  std::optional<std::string> headline;
  std::optional<std::string> summary;
};

/// The known tokens are app, window, kind, shortid, headline, summary, date, time and datetime, in braces. Text before
/// a token stays only when that token has a value, and so does the text after the last one. The title is one line of at
/// most 60 characters, without separators at its ends; none when nothing is left.
std::optional<std::string> render(std::string_view template_text, const NamingContext& context);

/// The system time zone's offset from UTC at that instant; zero when the zone gives none that makes sense.
std::chrono::seconds local_offset(WallTime instant);

}  // namespace velnor::captures::naming
