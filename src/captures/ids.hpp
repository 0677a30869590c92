#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/clock.hpp"

/// Names in the captures library. A capture id is "capture-", the UTC capture time as "YYYYMMDD-HHMMSS-mmm", "-" and a
/// pronounceable word of six or seven letters that people use to speak of the capture. Ids sort in capture order.
namespace velnor::captures {

/// Whether a text may be a capture id or one segment of a path inside the library: letters, digits, "-", "." and "_"
/// only, not empty, and no ".." anywhere.
bool is_safe_segment(std::string_view text);

/// A word of six or seven letters, never one of a list of real or unwanted words.
std::string capture_short_id();
/// A word of five letters, for staging files.
std::string short_id();
/// A five-letter word, "-" and a capture word.
std::string poll_session_id();

/// "YYYYMMDD-HHMMSS-mmm" of the time, in UTC.
std::string timestamp_slug_ms(WallTime time);
/// "YYYYMMDD-HHMMSS", in UTC.
std::string timestamp_slug(WallTime time);

/// The word after the last "-" of a name, when it has the shape of a short id of either kind.
std::optional<std::string> trailing_short_id(std::string_view name);

/// The current time in UTC, as stored in manifests.
std::string now_stamp();

}  // namespace velnor::captures
