#include "filecrypt/file_key.hpp"

#include <openssl/crypto.h>
#include <unistd.h>

#include "base/base64.hpp"

namespace velnor::filecrypt {

Result<FileKey> FileKey::generate() {
  FileKey key;
  if (::getentropy(key.bytes_.data(), key.bytes_.size()) != 0) {
    return fail("the system random number generator is unavailable");
  }
  return key;
}

FileKey::~FileKey() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

std::string FileKey::encoded() const { return base64::encode_url(bytes()); }

}  // namespace velnor::filecrypt
