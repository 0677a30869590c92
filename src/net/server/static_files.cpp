#include "net/server/static_files.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <iomanip>
#include <sstream>

#include "base/text.hpp"

namespace velnor::net {
namespace {

constexpr std::string_view kIndex = "index.html";
constexpr const char* kHttpDate = "%a, %d %b %Y %H:%M:%S GMT";

constexpr auto kContentTypes = std::to_array<std::pair<std::string_view, std::string_view>>({
    {".html", "text/html; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".txt", "text/plain; charset=utf-8"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".webmanifest", "application/manifest+json"},
    {".wasm", "application/wasm"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".ico", "image/x-icon"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".ttf", "font/ttf"},
    {".mp4", "video/mp4"},
});

std::string content_type(const fs::path& file) {
  const std::string extension = text::to_lower_ascii(file.extension().native());
  const auto known = std::ranges::find(kContentTypes, extension, [](const auto& row) { return row.first; });
  return std::string(known == kContentTypes.end() ? "application/octet-stream" : known->second);
}

// Through streams in the classic locale, since the names of days and months are English whatever the user's is.
std::string to_http_date(std::time_t time) {
  std::tm parts{};
  ::gmtime_r(&time, &parts);
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << std::put_time(&parts, kHttpDate);
  return std::move(out).str();
}

std::optional<std::time_t> date_header(const Request& request, std::string_view name) {
  const auto header = find_header(request.headers, name);
  if (!header) return std::nullopt;
  std::tm parts{};
  std::istringstream in{std::string(*header)};
  in.imbue(std::locale::classic());
  if (!(in >> std::get_time(&parts, kHttpDate))) return std::nullopt;
  return ::timegm(&parts);
}

struct File {
  fs::path path;
  std::time_t modified;
};

std::optional<File> find_file(const fs::path& folder, std::string_view request_path) {
  const std::string decoded = percent_decode(request_path);
  std::error_code error;
  const fs::path root = fs::canonical(folder, error);
  if (error || decoded.contains('\0')) return std::nullopt;

  fs::path named = root;
  for (const std::string_view segment : text::split(decoded, '/')) {
    if (segment == "..") return std::nullopt;
    if (!segment.empty()) named /= segment;
  }
  if (fs::is_directory(named, error)) named /= kIndex;

  const fs::path real = fs::canonical(named, error);
  if (error || std::ranges::mismatch(root, real).in1 != root.end()) return std::nullopt;
  struct stat status{};
  if (::stat(real.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return File{real, status.st_mtime};
}

/// Half-open. Empty when the file has none of the bytes that were asked for.
struct ByteRange {
  std::size_t begin;
  std::size_t end;
};

/// None for a header that is malformed or names several ranges, which a server is free to ignore.
std::optional<ByteRange> parse_range(std::string_view header, std::size_t size) {
  constexpr std::string_view kUnit = "bytes=";
  if (!header.starts_with(kUnit)) return std::nullopt;
  const auto bounds = text::split(header.substr(kUnit.size()), '-');
  if (bounds.size() != 2) return std::nullopt;
  const auto first = text::parse_number<std::size_t>(bounds[0]);
  const auto last = text::parse_number<std::size_t>(bounds[1]);

  if (bounds[0].empty() && last) return ByteRange{size - std::min(*last, size), size};
  if (first && bounds[1].empty()) return ByteRange{std::min(*first, size), size};
  if (first && last && *first <= *last) return ByteRange{std::min(*first, size), *last < size ? *last + 1 : size};
  return std::nullopt;
}

void narrow_to_range(Response& response, std::string_view header) {
  const std::size_t size = response.body.size();
  const auto range = parse_range(header, size);
  if (!range) return;
  if (range->begin == range->end) {
    response = {416, {{"Content-Range", fmt::format("bytes */{}", size)}}};
    return;
  }
  response.status = 206;
  response.headers.emplace_back("Content-Range", fmt::format("bytes {}-{}/{}", range->begin, range->end - 1, size));
  response.body = response.body.substr(range->begin, range->end - range->begin);
}

std::optional<Response> file_response(const File& file, const Request& request) {
  // Without "no-cache" a browser guesses how long its copy stays good, and runs an old client against a new host.
  Response response{200, {{"Last-Modified", to_http_date(file.modified)}, {"Cache-Control", "no-cache"}}};
  if (const auto since = date_header(request, "If-Unmodified-Since"); since && file.modified > *since) {
    return Response{412};
  }
  if (date_header(request, "If-Modified-Since") >= file.modified) return Response{304, response.headers};

  auto bytes = fsutil::read_file(file.path);
  if (!bytes) return std::nullopt;
  response.body = *std::move(bytes);
  response.headers.emplace_back("Content-Type", content_type(file.path));
  response.headers.emplace_back("Accept-Ranges", "bytes");

  const auto range = find_header(request.headers, "Range");
  const bool range_is_current =
      !find_header(request.headers, "If-Range") || date_header(request, "If-Range") == file.modified;
  if (range && range_is_current) narrow_to_range(response, *range);
  return response;
}

Response not_found(const fs::path& folder) {
  const auto index = find_file(folder, kIndex);
  if (!index) return {404};
  return {404, {{"Content-Type", content_type(kIndex)}}, fsutil::read_file(index->path).value_or("")};
}

}  // namespace

Response serve_static(const fs::path& folder, const Request& request) {
  if (request.method != "GET" && request.method != "HEAD") return {405, {{"Allow", "GET, HEAD"}}};
  const auto file = find_file(folder, request.path);
  auto response = file ? file_response(*file, request) : std::nullopt;
  return response ? *std::move(response) : not_found(folder);
}

}  // namespace velnor::net
