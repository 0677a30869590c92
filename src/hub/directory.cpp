#include "hub/directory.hpp"

#include "hub/agents/launches.hpp"
#include "hub/agents/oauth.hpp"
#include "hub/agents/sessions.hpp"
#include "hub/devices/connections.hpp"
#include "hub/devices/devices.hpp"

namespace velnor::hub {

PrincipalRef Directory::principal_of(const std::string& client_id) const {
  if (const auto bound = connections_.principal_of(client_id)) return *bound;
  if (const auto owner = launches_.agent_launch_owner(client_id)) return PrincipalRef::agent(*owner);
  if (const auto owner = sessions_.agent_session_owner(client_id)) return PrincipalRef::agent(*owner);
  return PrincipalRef::device(client_id);
}

std::optional<std::string> Directory::principal_name(const PrincipalRef& principal) const {
  if (principal.kind == PrincipalKind::device) return devices_.device_name(principal.id);
  return oauth_.oauth_client(principal.id).transform([](const auto& app) { return app.client_name; });
}

std::optional<std::string> Directory::session_principal_name(const std::string& client_id) const {
  if (const auto launch = launches_.find(client_id)) return launch->purpose.agent_name;
  return devices_.device_name(client_id);
}

bool Directory::is_session_principal_revoked(const std::string& client_id) const {
  if (const auto owner = launches_.agent_launch_owner(client_id)) return oauth_.is_revoked(*owner);
  return devices_.is_client_revoked(client_id);
}

}  // namespace velnor::hub
