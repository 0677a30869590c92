#include "hub/devices/pairing.hpp"

#include "base/logging.hpp"
#include "hub/context.hpp"
#include "hub/identity.hpp"
#include "hub/tokens.hpp"

namespace velnor::hub {
namespace {

using protocol::PairRejectReason;

constexpr logging::Logger kLog{"velnor::hub::auth"};

struct PairedNotice {
  std::string client_id;
  std::string name;
  JSON_FIELDS(client_id, name)
};

struct PairingDismissed {
  std::string code;
  JSON_FIELDS(code)
};

}  // namespace

IssuedCode Pairing::issue_code() {
  return {codes_.lock()->issue(context_.clock.now()), context_.expires_in_ms(PairingCodes::kLifetime)};
}

void Pairing::invalidate_code(const std::string& code) {
  const bool was_live = codes_.lock()->invalidate(code, context_.clock.now());
  if (was_live) context_.events.emit("pairing:dismissed", PairingDismissed{code});
}

Result<protocol::PairGrant, PairRejectReason> Pairing::pair(std::string_view code, std::string_view name) {
  TRY(codes_.lock()->consume(code, context_.clock.now()));

  const PairedNotice device{crypto::uuid_v4(), sanitize_name(name)};
  const MintedToken credential = mint_token();
  if (!kLog.warn_if_failed(context_.store.add_device(device.client_id, device.name, credential.hash),
                           "could not store a paired device")) {
    return std::unexpected(PairRejectReason::invalid_code);  // Clients know no reason for the host's own failure.
  }
  context_.events.emit("devices:changed");
  context_.events.emit("pairing:completed", device);
  return protocol::PairGrant{
      .client_id = device.client_id,
      .token = credential.token,
      .host_id = identity_.host_id(),
      .host_name = host_name_,
      .host_public_key = identity_.public_key_text(),
  };
}

}  // namespace velnor::hub
