#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"

struct evp_pkey_st;

namespace velnor::crypto {

/// From the system's secure source. The process aborts if there is none: nothing safe can follow.
std::string random_bytes(std::size_t count);
/// Drawn uniformly from A-Z, a-z and 0-9.
std::string random_alphanumeric(std::size_t count);
/// A bearer secret: 32 random bytes as 43 URL-safe characters.
std::string random_token();
std::string uuid_v4();

/// Lower case.
std::string to_hex(std::string_view bytes);
std::string sha256(std::string_view bytes);
std::string sha256_hex(std::string_view bytes);

/// Takes the same time wherever two secrets of one length differ.
bool secrets_equal(std::string_view a, std::string_view b);

/// An Ed25519 key pair. Any number of threads may sign at once.
class SigningKey {
 public:
  static constexpr std::size_t kSeedSize = 32;

  static Result<SigningKey> from_seed(std::string_view seed);

  /// 32 bytes.
  std::string public_key() const;
  /// 64 bytes.
  std::string sign(std::string_view message) const;

 private:
  explicit SigningKey(std::shared_ptr<evp_pkey_st> key) : key_(std::move(key)) {}

  std::shared_ptr<evp_pkey_st> key_;
};

/// Checks an Ed25519 signature. False also for a malformed key or signature.
bool verify(std::string_view public_key, std::string_view message, std::string_view signature);

}  // namespace velnor::crypto
