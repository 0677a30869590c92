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

/// How long something took, in the largest of s, ms, µs and ns of which it is at least one, with as many decimals as it
/// needs: "1.5s", "12.034ms", "0ns".
std::string elapsed_text(std::chrono::nanoseconds elapsed);

}  // namespace velnor
