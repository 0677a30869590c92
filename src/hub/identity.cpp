#include "hub/identity.hpp"

#include "base/base64.hpp"
#include "base/json.hpp"
#include "base/logging.hpp"

namespace velnor::hub {
namespace {

constexpr logging::Logger kLog{"velnor::identity"};

/// Signed in front of a token's payload, so that no other signature by this key can pass for a token.
constexpr std::string_view kTokenContext = "velnor-broker-connect-v1\n";
static_assert(kTokenContext.size() == 25);

struct StoredIdentity {
  std::string host_id;
  std::string secret_key;
  JSON_FIELDS_SNAKE(host_id, secret_key)
};

struct TokenPayload {
  std::int64_t exp;
  std::string host_id;
  JSON_FIELDS(exp, host_id)
};

std::string random_identity_text() {
  const StoredIdentity stored{crypto::to_hex(crypto::random_bytes(16)),
                              base64::encode(crypto::random_bytes(crypto::SigningKey::kSeedSize))};
  return json::write(stored, json::Style::pretty);
}

}  // namespace

Result<Identity> Identity::load_or_create(const fs::path& data_dir) {
  const fs::path file = data_dir / "identity.json";
  if (auto stored = fsutil::read_file(file)) {
    auto identity = load(*stored);
    if (identity) return identity;
    kLog.warn("identity {} is corrupt ({}); regenerating", file, identity.error());
    const fs::path aside = fmt::format("{}.corrupt-{}", file.native(), crypto::random_alphanumeric(8));
    TRY(fsutil::write_atomic(aside, *stored, fsutil::Access::owner_only), "keeping the corrupt identity {}", file);
  } else if (stored.error().code() != std::errc::no_such_file_or_directory) {
    return std::unexpected(std::move(stored).error().context("reading identity {}", file));
  }
  const std::string text = random_identity_text();
  TRY(fsutil::write_atomic(file, text, fsutil::Access::owner_only), "persisting identity {}", file);
  return load(text);
}

Identity Identity::generate() { return *load(random_identity_text()); }

Result<Identity> Identity::load(std::string_view text) {
  auto stored = TRY(json::read<StoredIdentity>(text));
  const auto seed = TRY(base64::decode(stored.secret_key));
  return Identity(std::move(stored.host_id), TRY(crypto::SigningKey::from_seed(seed)));
}

std::string Identity::public_key_text() const { return base64::encode(public_key()); }

std::string Identity::mint_broker_connect_token(std::int64_t expires_at_ms) const {
  const std::string payload = json::write(TokenPayload{expires_at_ms, host_id_});
  return base64::encode_url(payload) + '.' + base64::encode_url(sign(std::string(kTokenContext) + payload));
}

}  // namespace velnor::hub
