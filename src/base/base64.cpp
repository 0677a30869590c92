#include "base/base64.hpp"

#include <openssl/evp.h>

#include <algorithm>

#include "base/bytes.hpp"

namespace velnor::base64 {

std::string encode(std::string_view bytes) {
  std::string text((bytes.size() + 2) / 3 * 4, '\0');
  EVP_EncodeBlock(unsigned_data(text), unsigned_data(bytes), static_cast<int>(bytes.size()));
  return text;
}

Result<std::string> decode(std::string_view text) {
  if (text.size() % 4 != 0) return fail("invalid Base64 length");
  if (text.empty()) return std::string();
  std::string bytes(text.size() / 4 * 3, '\0');
  const int size = EVP_DecodeBlock(unsigned_data(bytes), unsigned_data(text), static_cast<int>(text.size()));
  bytes.resize(bytes.size() - (text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0));
  // OpenSSL overlooks white space, misplaced padding and stray bits; encoding again finds them all.
  if (size < 0 || encode(bytes) != text) return fail("invalid Base64");
  return bytes;
}

std::string encode_url(std::string_view bytes) {
  std::string text = encode(bytes);
  text.erase(text.find_last_not_of('=') + 1);
  std::ranges::replace(text, '+', '-');
  std::ranges::replace(text, '/', '_');
  return text;
}

Result<std::string> decode_url(std::string_view text) {
  if (text.find_first_of("+/=") != std::string_view::npos) return fail("invalid Base64");
  std::string standard(text);
  std::ranges::replace(standard, '-', '+');
  std::ranges::replace(standard, '_', '/');
  standard.resize((standard.size() + 3) / 4 * 4, '=');
  return decode(standard);
}

}  // namespace velnor::base64
