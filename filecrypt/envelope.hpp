#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json/fields.hpp"
#include "base/result.hpp"

namespace velnor::filecrypt {

/// What the recipient learns about the file. It travels encrypted, ahead of the file's bytes.
struct Envelope {
  std::optional<std::string> content_type;
  std::optional<std::string> filename;
  JSON_FIELDS(content_type, filename)

  static Envelope for_path(std::string_view path, std::optional<std::string> content_type);

  /// The JSON text after its length as two big-endian bytes.
  Result<std::string> head() const;
};

}  // namespace velnor::filecrypt
