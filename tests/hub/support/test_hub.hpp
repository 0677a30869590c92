#pragma once

#include <string>
#include <vector>

#include "hub/devices/authenticator.hpp"
#include "hub/hub.hpp"
#include "hub/permissions/model.hpp"
#include "hub/ports.hpp"
#include "support/testing.hpp"

namespace velnor::testing {

inline constexpr std::uint16_t kTestPort = 36400;

/// A real hub, named "Test Host", whose identity and store are in `data_dir`. Opening the same folder again is a
/// restart.
hub::Hub open_hub(const fs::path& data_dir, Clock& clock, std::uint16_t port = kTestPort);
hub::Hub open_hub(const fs::path& data_dir, Clock& clock, std::unique_ptr<hub::NetworkProbe> network);

/// A real hub on a folder of its own, with every switch off as on a new host. Use it wherever a `Hub` is wanted.
class TestHub : private fsutil::TempDir, public hub::Hub {
 public:
  explicit TestHub(Clock& clock, std::uint16_t port = kTestPort)
      : TempDir(temp_dir()), Hub(open_hub(path(), clock, port)) {}

  using TempDir::path;
};

/// Records the hub's events from now on, each as its name, a space and its JSON payload.
class EventLog {
 public:
  explicit EventLog(const hub::Hub& hub);

  /// Gives what was recorded, and starts afresh.
  std::vector<std::string> take() { return events_.exchange({}); }
  /// The same with the names alone.
  std::vector<std::string> take_names();

 private:
  Guarded<std::vector<std::string>> events_;
  Subscription listening_;
};

/// Makes a capability present for as long as it lives: `Capable input{hub.ports().input_trust};`
class Capable final : hub::CapabilityProbe {
 public:
  explicit Capable(hub::Port<hub::CapabilityProbe>& port) : connected_(port.connect(*this)) {}

 private:
  bool is_capable() override { return true; }

  Subscription connected_;
};

void turn_every_switch_on(const hub::Hub& hub);

/// Pairs a new device, and gives what it would authenticate with. The hub allows ten pairings a minute.
hub::AuthRequest pair_device(const hub::Hub& hub, std::string_view name = "Tablet");
/// Authenticates, with the operator saying yes for `grant` if asked, and lists the client as online.
hub::Connection connect_client(const hub::Hub& hub, const hub::AuthRequest& client,
                               hub::PermissionGrant grant = hub::PermissionGrant::session);
/// A paired device that from now on is admitted without a question.
hub::AuthRequest trusted_device(const hub::Hub& hub, std::string_view name = "Tablet");

/// Registers an agent's app with the operator's consent, and gives its OAuth client id.
std::string authorize_app(const hub::Hub& hub, std::string_view name = "Agent");
/// What a client launched for that app would authenticate with.
hub::AuthRequest launch_client(const hub::Hub& hub, const std::string& oauth_client_id);

}  // namespace velnor::testing
