#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace velnor::hub {

class Identity;
class SettingsTable;
struct Context;

/// The first line of what `sign_host_proof` signs. The web client has the same text.
inline constexpr std::string_view kHostProofLabel = "velnor-host-proof-v1";

struct ConnectToken {
  std::string token;
  std::int64_t expires_at_ms = 0;
};

/// The hub's side of the cloud relay: its switch, the stored sign-in, and what clients need signed. The setters wake
/// the relay client through `Channels::broker_changed`.
class Relay {
 public:
  Relay(Context& context, SettingsTable& table, const Identity& identity)
      : context_(context), table_(table), identity_(identity) {}

  bool broker_enabled() const;
  Result<> set_broker_enabled(bool on);
  /// Tells only the user interface, as when the relay's status changes.
  void notify_broker_changed() const;

  /// Empty when signed out. The text is opaque here.
  std::optional<std::string> cloud_credentials_json() const;
  Result<> set_cloud_credentials_json(const std::optional<std::string>& credentials);

  /// Proves, in Base64, that the peer with this DTLS fingerprint belongs to the holder of the host key.
  std::string sign_host_proof(std::string_view nonce, std::string_view fingerprint) const;
  /// Lets a client reach this host through the relay for a day.
  ConnectToken mint_broker_connect_token() const;

 private:
  Context& context_;
  SettingsTable& table_;
  const Identity& identity_;
};

}  // namespace velnor::hub
