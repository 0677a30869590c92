#include "shell/capture_item.hpp"

#include <fmt/format.h>

#include "base/text.hpp"

namespace velnor::shell::capture_window {
namespace {

/// As a page's `encodeURIComponent` writes a part of a path.
std::string encode_component(std::string_view part) {
  std::string encoded;
  for (const char c : part) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || std::string_view("-_.!~*'()").contains(c)) {
      encoded += c;
    } else {
      encoded += fmt::format("%{:02X}", byte);
    }
  }
  return encoded;
}

}  // namespace

std::string media_url(const captures::Capture& capture) {
  return fmt::format("velnor-media://files/{}/{}?v={}", encode_component(capture.id),
                     encode_component(capture.file_name), capture.revision);
}

CaptureItem item_of(const captures::Capture& capture) {
  const std::string suggested(text::trim(capture.suggested_title.value_or("")));
  return {
      .kind = capture.media_type == captures::MediaType::video ? "video" : "image",
      .src = media_url(capture),
      .title = capture.title,
      .placeholder = suggested.empty() ? capture.file_name : suggested,
      .capture_id = capture.id,
  };
}

bool host_may_replace(const std::optional<CaptureItem>& shown) { return !shown || shown->kind == "video"; }

}  // namespace velnor::shell::capture_window
