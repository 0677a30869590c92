#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace velnor::filecrypt {

/// The AES-256 key of one stream. Nonces only count chunks, so a key must never encrypt a second file. Its bytes are
/// wiped when it goes.
class FileKey {
 public:
  static Result<FileKey> generate();

  FileKey(FileKey&&) = default;
  ~FileKey();

  std::string_view bytes() const { return {bytes_.data(), bytes_.size()}; }
  /// 43 URL-safe characters, for a link's fragment.
  std::string encoded() const;

 private:
  FileKey() = default;

  std::array<char, 32> bytes_{};
};

}  // namespace velnor::filecrypt
