#include "base/crypto.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstdlib>

#include "base/base64.hpp"
#include "base/bytes.hpp"
#include "base/utility.hpp"

namespace velnor::crypto {
namespace {

using DigestContext = Handle<EVP_MD_CTX, EVP_MD_CTX_free>;

/// For calls that only fail when the library itself is broken.
void require(int status, std::string_view step) {
  if (status == 1) return;
  fmt::print(stderr, "fatal: OpenSSL failed {}\n", step);
  std::abort();
}

}  // namespace

std::string random_bytes(std::size_t count) {
  std::string bytes(count, '\0');
  require(RAND_bytes(unsigned_data(bytes), static_cast<int>(count)), "drawing random bytes");
  return bytes;
}

std::string random_alphanumeric(std::size_t count) {
  std::string text;
  while (text.size() < count) {
    // Whole Base64 groups are uniform over 64 characters, so what is left without two of them is uniform over 62.
    text += base64::encode(random_bytes(3 * count));
    std::erase_if(text, [](char c) { return c == '+' || c == '/'; });
  }
  text.resize(count);
  return text;
}

std::string random_token() { return base64::encode_url(random_bytes(32)); }

std::string uuid_v4() {
  std::string bytes = random_bytes(16);
  bytes[6] = static_cast<char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<char>((bytes[8] & 0x3F) | 0x80);
  std::string text = to_hex(bytes);
  for (const std::size_t at : {8uz, 13uz, 18uz, 23uz}) text.insert(at, 1, '-');
  return text;
}

std::string to_hex(std::string_view bytes) {
  std::string text;
  for (const char byte : bytes) text += fmt::format("{:02x}", static_cast<unsigned char>(byte));
  return text;
}

std::string sha256(std::string_view bytes) {
  std::string digest(SHA256_DIGEST_LENGTH, '\0');
  require(EVP_Digest(bytes.data(), bytes.size(), unsigned_data(digest), nullptr, EVP_sha256(), nullptr), "hashing");
  return digest;
}

std::string sha256_hex(std::string_view bytes) { return to_hex(sha256(bytes)); }

bool secrets_equal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Result<SigningKey> SigningKey::from_seed(std::string_view seed) {
  if (seed.size() != kSeedSize) return fail("secret key is not 32 bytes");
  EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, unsigned_data(seed), seed.size());
  require(key != nullptr, "making a signing key");
  return SigningKey({key, EVP_PKEY_free});
}

std::string SigningKey::public_key() const {
  std::size_t size = 32;
  std::string bytes(size, '\0');
  require(EVP_PKEY_get_raw_public_key(key_.get(), unsigned_data(bytes), &size), "reading a public key");
  return bytes;
}

std::string SigningKey::sign(std::string_view message) const {
  std::size_t size = 64;
  std::string signature(size, '\0');
  const DigestContext context(EVP_MD_CTX_new());
  require(EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()), "preparing to sign");
  require(EVP_DigestSign(context.get(), unsigned_data(signature), &size, unsigned_data(message), message.size()),
          "signing");
  return signature;
}

bool verify(std::string_view public_key, std::string_view message, std::string_view signature) {
  const Handle<EVP_PKEY, EVP_PKEY_free> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, unsigned_data(public_key), public_key.size()));
  const DigestContext context(EVP_MD_CTX_new());
  return key && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
         EVP_DigestVerify(context.get(), unsigned_data(signature), signature.size(), unsigned_data(message),
                          message.size()) == 1;
}

}  // namespace velnor::crypto
