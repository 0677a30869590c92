#pragma once

#include <string>

#include "base/result.hpp"

namespace velnor::hub {

class AgentLaunches;
class AgentRequests;
class AgentSessions;
class Approvals;
class PermissionEditor;
class Policy;
class Prompts;
struct Context;

/// Takes access away, with all that hangs on it. Each operation answers whether its subject existed.
class Revocation {
 public:
  struct Parts {
    Approvals& approvals;
    AgentLaunches& launches;
    AgentRequests& requests;
    AgentSessions& sessions;
    Policy& policy;
    Prompts& prompts;
    PermissionEditor& editor;
  };

  Revocation(Context& context, Parts parts) : context_(context), parts_(parts) {}

  /// Revokes or restores a device. Its credential is kept, and works again once it is restored.
  bool set_revoked(const std::string& client_id, bool revoked);

  /// Revokes an agent's app and deletes its tokens: both or, when the store fails, neither (and false).
  bool revoke_oauth_client(const std::string& oauth_client_id);
  /// Disconnects one client that was launched for an agent.
  bool revoke_agent_session(const std::string& client_id);
  /// Ends an MCP session, with its answers and terminals.
  bool end_agent_session(const std::string& session_id);
  /// Removes the MCP sessions that are idle or old, and counts them. Their terminals stay.
  std::size_t reap_agent_sessions();

  /// Answers no to all that waits for the operator, who has closed the window with the questions.
  void deny_all_pending();

 private:
  void release_agent_session(const std::string& session_id);

  Context& context_;
  Parts parts_;
};

}  // namespace velnor::hub
