#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

/// Decoding is strict: it takes exactly the texts that encoding gives.
namespace velnor::base64 {

/// The standard alphabet, with padding.
std::string encode(std::string_view bytes);
Result<std::string> decode(std::string_view text);

/// The URL-safe alphabet, without padding.
std::string encode_url(std::string_view bytes);
Result<std::string> decode_url(std::string_view text);

}  // namespace velnor::base64
