#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace velnor::cloud {

/// Checks signatures that minisign made. A key and a signature are each the whole of minisign's file, in Base64.
class MinisignKey {
 public:
  static Result<MinisignKey> parse(std::string_view encoded_file);

  Result<> verify(std::string_view content, std::string_view encoded_signature_file) const;

 private:
  MinisignKey(std::string id, std::string key) : id_(std::move(id)), key_(std::move(key)) {}

  std::string id_;
  std::string key_;
};

}  // namespace velnor::cloud
