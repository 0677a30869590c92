#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.hpp"

namespace velnor {

/// UTC as "2026-03-01T09:30:00.25Z": the fraction has no trailing zeros, and is left out when it is zero.
std::string to_rfc3339(WallTime time);

/// Takes any offset. Empty for a text that is malformed, or outside what `WallTime` holds (1678 to 2261).
std::optional<WallTime> parse_rfc3339(std::string_view text);

std::int64_t to_unix_ms(WallTime time);

/// A span of time with a fraction and its unit: "2.5s", "12.042ms", "830µs".
std::string format_elapsed(std::chrono::nanoseconds elapsed);

}  // namespace velnor
