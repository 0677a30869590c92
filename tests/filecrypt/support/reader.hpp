#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace velnor::testing {

/// Has Node's WebCrypto decrypt a stream. Gives the metadata, a line feed and the file.
Result<std::string> read_stream(std::string_view stream, const std::string& encoded_key);

}  // namespace velnor::testing
