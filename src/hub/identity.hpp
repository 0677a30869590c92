#pragma once

#include <cstdint>
#include <string>

#include "base/crypto.hpp"
#include "base/fsutil.hpp"

namespace velnor::hub {

/// What clients and the relay recognise this host by: a random id and an Ed25519 key, kept in identity.json. It never
/// changes while the program runs, and any thread may use it.
class Identity {
 public:
  /// Every paired client relies on the identity, so a new one is made only when the file is missing or malformed, and a
  /// malformed file is kept beside it. A file that merely can't be read is an error.
  static Result<Identity> load_or_create(const fs::path& data_dir);
  static Identity generate();

  const std::string& host_id() const { return host_id_; }
  /// The 32 bytes, and their published form in Base64.
  std::string public_key() const { return key_.public_key(); }
  std::string public_key_text() const;
  std::string sign(std::string_view message) const { return key_.sign(message); }

  /// What a remote client shows the relay to reach this host, until `expires_at_ms` in Unix milliseconds.
  std::string mint_broker_connect_token(std::int64_t expires_at_ms) const;

 private:
  Identity(std::string host_id, crypto::SigningKey key) : host_id_(std::move(host_id)), key_(std::move(key)) {}
  static Result<Identity> load(std::string_view text);

  std::string host_id_;
  crypto::SigningKey key_;
};

}  // namespace velnor::hub
