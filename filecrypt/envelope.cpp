#include "filecrypt/envelope.hpp"

#include "base/file_name.hpp"
#include "base/json.hpp"

namespace velnor::filecrypt {

Envelope Envelope::for_path(std::string_view path, std::optional<std::string> content_type) {
  return {.content_type = std::move(content_type), .filename = file_name_of(path)};
}

Result<std::string> Envelope::head() const {
  const std::string metadata = json::write(*this);
  if (metadata.size() > 0xffff) return fail("file metadata is too large ({} bytes)", metadata.size());
  return std::string{static_cast<char>(metadata.size() >> 8), static_cast<char>(metadata.size())} + metadata;
}

}  // namespace velnor::filecrypt
