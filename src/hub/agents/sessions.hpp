#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/function_ref.hpp"
#include "base/guarded.hpp"
#include "base/json.hpp"

namespace velnor::hub {

class OAuth;
struct Context;

struct AgentSessionInfo {
  std::string session_id;
  std::string oauth_client_id;
  std::string agent_name;
  std::string started_at;
  std::string last_active_at;
  JSON_FIELDS(session_id, oauth_client_id, agent_name, started_at, last_active_at)
};

/// Agents' MCP conversations. One expires after an idle hour, and a day after it began. `Revocation` ends them.
class AgentSessions {
 public:
  AgentSessions(Context& context, OAuth& oauth) : context_(context), oauth_(oauth) {}

  /// Gives the session's id. The caller has checked the app's token.
  std::string open_agent_session(const std::string& oauth_client_id);
  /// Renews the session, unless it has expired or is another app's.
  bool touch_agent_session(const std::string& session_id, const std::string& oauth_client_id);
  std::optional<std::string> agent_session_owner(const std::string& session_id) const;
  /// Oldest first.
  std::vector<AgentSessionInfo> list_agent_sessions_of_apps() const;

  /// These only empty the table. The last two give the ids that they removed.
  bool remove(const std::string& session_id);
  std::vector<std::string> remove_of_app(const std::string& oauth_client_id);
  std::vector<std::string> remove_expired();

 private:
  struct AgentSession {
    AgentSessionInfo view;
    Instant started;
    Instant last_active;

    bool is_expired(Instant now) const;
  };

  std::vector<std::string> remove_where(FunctionRef<bool(const AgentSession&)> ends);

  Context& context_;
  OAuth& oauth_;
  Guarded<std::map<std::string, AgentSession>> sessions_;
};

}  // namespace velnor::hub
