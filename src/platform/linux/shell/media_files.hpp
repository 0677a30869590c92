#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace velnor::platform::gtk {

/// The file below `root` that a request's path names, already unescaped: a regular file whose real place, symbolic
/// links followed, is inside the real `root`. None for anything else.
std::optional<std::filesystem::path> media_file(const std::filesystem::path& root, std::string_view path);

/// The bytes to send, both ends included.
struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

/// The most a single answer carries: a player asks again for the rest.
inline constexpr std::uint64_t kMaxRangeBytes = 4 << 20;

enum class RangeAnswer { whole, part, unsatisfiable };

/// What to answer a "Range" header (none when absent) for a file of `size` bytes: the whole file, one part of it (at
/// most `kMaxRangeBytes`), or "416". A header that isn't one plain byte range is ignored, as HTTP allows.
RangeAnswer byte_range(std::optional<std::string_view> header, std::uint64_t size, ByteRange& range);

/// The type that a player or an image element wants, by the file's extension.
const char* media_type(const std::filesystem::path& file);

}  // namespace velnor::platform::gtk
