#pragma once

#include <string>
#include <string_view>

#include "base/crypto.hpp"

/// Bearer secrets. The token goes to its holder once; the host keeps only the hash.
namespace velnor::hub {

struct MintedToken {
  std::string token;
  std::string hash;
};

inline std::string hash_token(std::string_view token) { return crypto::sha256_hex(token); }

inline MintedToken mint_token() {
  const std::string token = crypto::random_token();
  return {token, hash_token(token)};
}

inline bool token_matches(std::string_view token, std::string_view hash) {
  return crypto::secrets_equal(hash_token(token), hash);
}

}  // namespace velnor::hub
