#pragma once

#include <string>
#include <string_view>

/// Byte strings are `std::string` and `std::string_view` throughout. These hand them to C libraries.
namespace velnor {

inline const unsigned char* unsigned_data(std::string_view bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}

inline unsigned char* unsigned_data(std::string& bytes) { return reinterpret_cast<unsigned char*>(bytes.data()); }

}  // namespace velnor
