#pragma once

#include <optional>
#include <string>

#include "hub/principal.hpp"

namespace velnor::hub {

class AgentLaunches;
class AgentSessions;
class Connections;
class Devices;
class OAuth;

/// Says who stands behind a client id: a paired device, a client launched for an agent, or an agent's MCP session.
class Directory {
 public:
  Directory(Connections& connections, Devices& devices, OAuth& oauth, AgentLaunches& launches, AgentSessions& sessions)
      : connections_(connections), devices_(devices), oauth_(oauth), launches_(launches), sessions_(sessions) {}

  /// A connected client keeps the principal that it was admitted as. An id that nobody knows is a device's.
  PrincipalRef principal_of(const std::string& client_id) const;

  std::optional<std::string> principal_name(const PrincipalRef& principal) const;
  /// The name of the launch's agent, else of the device.
  std::optional<std::string> session_principal_name(const std::string& client_id) const;
  /// True also for an id that is unknown, or whose record can't be read.
  bool is_session_principal_revoked(const std::string& client_id) const;

 private:
  Connections& connections_;
  Devices& devices_;
  OAuth& oauth_;
  AgentLaunches& launches_;
  AgentSessions& sessions_;
};

}  // namespace velnor::hub
