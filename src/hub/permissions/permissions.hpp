#pragma once

#include <optional>
#include <string>

#include "hub/permissions/model.hpp"

namespace velnor::hub {

class Capabilities;
class Directory;
class Grants;
class HostSwitches;
class Policy;
class Prompts;

/// An agent acting through MCP.
struct AgentCaller {
  std::string oauth_client_id;
  std::string session_id;
};

/// Answers whether a client may use a resource now. No check waits for the operator: one that raises a prompt says no,
/// and the answer comes later on `Channels::permission_answers`.
class Permissions {
 public:
  struct Parts {
    Capabilities& capabilities;
    HostSwitches& switches;
    Directory& directory;
    Policy& policy;
    Grants& grants;
    Prompts& prompts;
  };

  explicit Permissions(Parts parts) : parts_(parts) {}

  /// Never prompts.
  bool permits_quiet(const std::string& client_id, Resource resource) const;
  /// Prompts when the question is open. `detail` tells the operator what it is about.
  bool permits_about(const std::string& client_id, Resource resource, std::optional<std::string> detail = {});
  /// The same, but first forgets a no of this session.
  bool ask_permission(const std::string& client_id, Resource resource);
  bool connect_barred(const std::string& client_id) const;

  /// From the settings and the timed grants.
  EffectivePermission resolve_configured(const std::string& client_id, Resource resource) const;
  /// With the session's answer as well.
  EffectivePermission resolve_permission(const std::string& client_id, Resource resource) const;
  EffectivePermission resolve_connect(const PrincipalRef& principal) const;

  EffectivePermission resolve_agent_permission(const AgentCaller& agent, Resource resource) const;
  bool permits_agent_about(const AgentCaller& agent, Resource resource, std::optional<std::string> detail = {});

  /// Whether the principal is allowed or could ask.
  bool principal_may_use(const PrincipalRef& principal, Resource resource) const;
  /// All that the rule reads: for one principal, or for any of a kind that has no setting of its own.
  PermissionInputs inputs_for(const PrincipalRef& principal, Resource resource) const;
  PermissionInputs inputs_for(PrincipalKind kind, Resource resource) const;

 private:
  EffectivePermission configured(const PrincipalRef& principal, Resource resource) const;
  EffectivePermission answered(EffectivePermission permission, const std::string& client_id, Resource resource) const;

  Parts parts_;
};

}  // namespace velnor::hub
