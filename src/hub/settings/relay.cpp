#include "hub/settings/relay.hpp"

#include "base/base64.hpp"
#include "hub/context.hpp"
#include "hub/identity.hpp"
#include "hub/settings/table.hpp"

namespace velnor::hub {
namespace {

constexpr std::string_view kEnabledKey = "broker_enabled";
constexpr std::string_view kCredentialsKey = "cloud_credentials";
constexpr std::chrono::seconds kConnectTokenLifetime = 24h;

}  // namespace

bool Relay::broker_enabled() const { return table_.flag(kEnabledKey); }

Result<> Relay::set_broker_enabled(bool on) {
  TRY(table_.set_flag(kEnabledKey, on));
  context_.channels.broker_changed.send();
  notify_broker_changed();
  return {};
}

void Relay::notify_broker_changed() const { context_.events.emit("cloud-broker:changed"); }

std::optional<std::string> Relay::cloud_credentials_json() const { return table_.nonempty_text(kCredentialsKey); }

Result<> Relay::set_cloud_credentials_json(const std::optional<std::string>& credentials) {
  TRY(table_.set_text(kCredentialsKey, credentials.value_or("")));
  context_.channels.broker_changed.send();
  return {};
}

std::string Relay::sign_host_proof(std::string_view nonce, std::string_view fingerprint) const {
  return base64::encode(identity_.sign(fmt::format("{}\n{}\n{}", kHostProofLabel, nonce, fingerprint)));
}

ConnectToken Relay::mint_broker_connect_token() const {
  const std::int64_t expires_at_ms = context_.expires_in_ms(kConnectTokenLifetime);
  return {identity_.mint_broker_connect_token(expires_at_ms), expires_at_ms};
}

}  // namespace velnor::hub
