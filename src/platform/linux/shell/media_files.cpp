#include "platform/linux/shell/media_files.hpp"

#include <algorithm>
#include <charconv>

namespace velnor::platform::gtk {

namespace fs = std::filesystem;

namespace {

std::optional<std::uint64_t> number(std::string_view text) {
  std::uint64_t value = 0;
  if (text.empty()) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool inside(const fs::path& folder, const fs::path& file) {
  const auto [folder_end, file_at] = std::ranges::mismatch(folder, file);
  return folder_end == folder.end() && file_at != file.end();
}

}  // namespace

std::optional<fs::path> media_file(const fs::path& root, std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  while (path.starts_with('/')) path.remove_prefix(1);
  if (path.empty()) return std::nullopt;
  std::error_code error;
  const fs::path real_root = fs::canonical(root, error);
  if (error) return std::nullopt;
  const fs::path real = fs::canonical(real_root / fs::path(path), error);
  if (error || !inside(real_root, real) || !fs::is_regular_file(real, error)) return std::nullopt;
  return real;
}

RangeAnswer byte_range(std::optional<std::string_view> header, std::uint64_t size, ByteRange& range) {
  constexpr std::string_view kUnit = "bytes=";
  if (!header || !header->starts_with(kUnit)) return RangeAnswer::whole;
  const std::string_view spec = header->substr(kUnit.size());
  const auto dash = spec.find('-');
  if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos) return RangeAnswer::whole;
  const auto first = number(spec.substr(0, dash));
  const auto last = number(spec.substr(dash + 1));
  if (!first) {
    // "bytes=-N": the last N bytes.
    if (!last || dash != 0) return RangeAnswer::whole;
    if (*last == 0 || size == 0) return RangeAnswer::unsatisfiable;
    range = {size - std::min(*last, size), size - 1};
  } else {
    if (dash + 1 < spec.size() && !last) return RangeAnswer::whole;
    if (last && *last < *first) return RangeAnswer::whole;
    if (*first >= size) return RangeAnswer::unsatisfiable;
    range = {*first, std::min(last.value_or(size - 1), size - 1)};
  }
  range.last = std::min(range.last, range.first + kMaxRangeBytes - 1);
  return RangeAnswer::part;
}

const char* media_type(const fs::path& file) {
  std::string extension = file.extension().string();
  std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
  if (extension == ".mp4" || extension == ".m4v") return "video/mp4";
  if (extension == ".mov") return "video/quicktime";
  if (extension == ".webm") return "video/webm";
  if (extension == ".png") return "image/png";
  if (extension == ".jpg" || extension == ".jpeg") return "image/jpeg";
  if (extension == ".gif") return "image/gif";
  if (extension == ".webp") return "image/webp";
  if (extension == ".json") return "application/json";
  return "application/octet-stream";
}

}  // namespace velnor::platform::gtk
