#include "commands/agents.hpp"

#include "commands/vocabulary.hpp"
#include "hub/activity.hpp"
#include "hub/agents/requests.hpp"
#include "hub/revocation.hpp"

namespace velnor::commands {

void add_agent_commands(Table& table, const hub::Hub& hub) {
  hub::ActivityMonitor& activity = hub.activity();
  hub::AgentRequests& requests = hub.agent_requests();
  hub::Revocation& revocation = hub.revocation();

  table.add("get_activity", [&] { return hub::ActivityView(activity.snapshot()); });

  table.add("list_oauth_clients", [&] { return activity.list_oauth_clients(); });
  table.add("revoke_oauth_client", {"clientId"}, [&](std::string id) { return revocation.revoke_oauth_client(id); });
  table.add("revoke_agent_session", {"clientId"}, [&](std::string id) { return revocation.revoke_agent_session(id); });
  table.add("end_agent_session", {"sessionId"}, [&](std::string id) { return revocation.end_agent_session(id); });

  table.add("list_pending_agent_connections", [&] { return requests.list_pending_agent_connections(); });
  table.add("respond_agent_connection", {"requestId", "approve", "grant"},
            [&](std::string id, bool approve, GrantArg grant) {
              return requests.respond_to_agent_connection(id, approve, or_session(grant));
            });
}

}  // namespace velnor::commands
