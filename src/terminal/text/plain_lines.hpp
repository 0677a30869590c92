#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velnor::terminal {

/// The last `count` lines that raw output would leave on a screen, for a preview. Of all escape sequences only colours
/// are kept, and each line ends with them reset. `drop_first` is for output that starts in the middle of a line.
std::vector<std::string> plain_lines(std::string_view bytes, std::size_t count, bool drop_first);

/// How much of the end of a stream a preview looks at.
inline constexpr std::size_t kPreviewBytes = 16 << 10;

/// `plain_lines` of the last `kPreviewBytes` of a stream, or of all of a shorter one.
inline std::vector<std::string> preview_lines(std::string_view end, std::size_t count) {
  return plain_lines(end, count, end.size() == kPreviewBytes);
}

}  // namespace velnor::terminal
