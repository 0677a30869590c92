#pragma once

#include <optional>
#include <string>

#include "base/guarded.hpp"
#include "cloud/account/credentials.hpp"
#include "cloud/relay/connection.hpp"
#include "hub/hub.hpp"

namespace velnor::cloud {

struct BrokerStatus {
  enum class State { disabled, connecting, online, error };

  State state = State::disabled;
  /// Why the last connection failed or ended, in the state `error`.
  std::optional<std::string> detail = {};
  JSON_FIELDS(state, detail)

  bool operator==(const BrokerStatus&) const = default;
};
ENUM_NAMES(BrokerStatus::State, "disabled", "connecting", "online", "error")

/// Keeps the host registered with the cloud relay, the "broker", for as long as the operator is signed in and has the
/// relay switched on. Sessions carry on through a short outage, as their media doesn't pass the relay.
///
/// It starts at once, on a strand of its own, and must live until the runtime has shut down.
class BrokerHub final : private BrokerConnection::Owner {
 public:
  BrokerHub(hub::Hub hub, Runtime& runtime, std::string app_version, StartSession start_session);

  /// Safe on any thread. "cloud-broker:changed" announces each change.
  BrokerStatus status() const { return status_.copy(); }

 private:
  Task<> run();
  std::optional<Credentials> wanted_sign_in() const;
  Task<> wait_until_wanted();
  Task<Result<>> connect_and_serve();
  void note_failure(const Error& error);
  void set_status(BrokerStatus status);

  bool is_still_wanted() override;
  bool registered() override;

  const hub::Hub hub_;
  const std::string app_version_;
  Guarded<BrokerStatus> status_;
  Switchboard switchboard_;
  /// Whose connection is open or being made.
  Credentials sign_in_;
  /// The first failure since the relay last accepted the host.
  std::optional<Instant> down_since_;
};

}  // namespace velnor::cloud
