#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace velnor {
class Clock;
}
namespace velnor::store {
class Store;
}

namespace velnor::hub {

class ActivityMonitor;
class AgentLaunches;
class AgentRequests;
class AgentSessions;
class Approvals;
class Authenticator;
class Capabilities;
class Connections;
class Devices;
class Directory;
class Events;
class FocusWatcher;
class Grants;
class HostSwitches;
class Identity;
class Network;
class NetworkProbe;
class OAuth;
class Pairing;
class PermissionEditor;
class Permissions;
class PermissionViews;
class Prompts;
class Relay;
class Revocation;
class Settings;
class SettingsTable;
struct Channels;
struct Ports;

/// Owns the components that decide who may use this host. Copies share them, and any thread may use any of them.
/// This header only names the components: include the one that you use.
class Hub {
 public:
  /// Starts no thread. `clock` must outlive the hub. Without `network` it asks the operating system.
  Hub(Identity identity, std::string host_name, std::uint16_t port, store::Store store, Clock& clock,
      std::unique_ptr<NetworkProbe> network);
  Hub(Identity identity, std::string host_name, std::uint16_t port, store::Store store, Clock& clock);

  const Identity& identity() const;
  const std::string& host_name() const;
  std::uint16_t port() const;
  Clock& clock() const;

  Events& events() const;
  Channels& channels() const;
  Ports& ports() const;

  // settings/
  SettingsTable& settings_table() const;
  Settings& settings() const;
  HostSwitches& switches() const;
  Relay& relay() const;

  // network/
  Network& network() const;

  // devices/
  Connections& connections() const;
  Devices& devices() const;
  Pairing& pairing() const;
  Approvals& approvals() const;
  Authenticator& authenticator() const;

  // agents/
  OAuth& oauth() const;
  AgentLaunches& agent_launches() const;
  AgentSessions& agent_sessions() const;
  AgentRequests& agent_requests() const;

  // permissions/
  Capabilities& capabilities() const;
  Grants& grants() const;
  Prompts& prompts() const;
  Permissions& permissions() const;
  PermissionEditor& permission_editor() const;
  PermissionViews& permission_views() const;

  Directory& directory() const;
  Revocation& revocation() const;
  ActivityMonitor& activity() const;
  FocusWatcher& focus() const;

 private:
  struct Components;
  std::shared_ptr<Components> parts_;
};

}  // namespace velnor::hub
