#include "hub/permissions/permissions.hpp"

#include "hub/directory.hpp"
#include "hub/permissions/capabilities.hpp"
#include "hub/permissions/grants.hpp"
#include "hub/permissions/policy.hpp"
#include "hub/permissions/prompts.hpp"
#include "hub/settings/switches.hpp"

namespace velnor::hub {

bool Permissions::permits_quiet(const std::string& client_id, Resource resource) const {
  return resolve_permission(client_id, resource) == EffectivePermission::allowed;
}

bool Permissions::permits_about(const std::string& client_id, Resource resource, std::optional<std::string> detail) {
  const auto permission = resolve_permission(client_id, resource);
  if (permission == EffectivePermission::ask) {
    const Requester requester{client_id, parts_.directory.principal_of(client_id),
                              parts_.directory.session_principal_name(client_id).value_or("Unknown client")};
    parts_.prompts.raise_permission_prompt(requester, resource, std::move(detail));
  }
  return permission == EffectivePermission::allowed;
}

bool Permissions::ask_permission(const std::string& client_id, Resource resource) {
  parts_.prompts.forget_decision(client_id, resource, false);
  return permits_about(client_id, resource);
}

bool Permissions::connect_barred(const std::string& client_id) const {
  return !is_obtainable(resolve_configured(client_id, Resource::connect));
}

EffectivePermission Permissions::resolve_configured(const std::string& client_id, Resource resource) const {
  return configured(parts_.directory.principal_of(client_id), resource);
}

EffectivePermission Permissions::resolve_permission(const std::string& client_id, Resource resource) const {
  return answered(resolve_configured(client_id, resource), client_id, resource);
}

EffectivePermission Permissions::resolve_connect(const PrincipalRef& principal) const {
  return configured(principal, Resource::connect);
}

EffectivePermission Permissions::resolve_agent_permission(const AgentCaller& agent, Resource resource) const {
  const auto permission = configured(PrincipalRef::agent(agent.oauth_client_id), resource);
  return resource == Resource::connect ? permission : answered(permission, agent.session_id, resource);
}

bool Permissions::permits_agent_about(const AgentCaller& agent, Resource resource, std::optional<std::string> detail) {
  const auto permission = resolve_agent_permission(agent, resource);
  if (permission == EffectivePermission::ask) {
    const auto principal = PrincipalRef::agent(agent.oauth_client_id);
    const Requester requester{agent.session_id, principal,
                              parts_.directory.principal_name(principal).value_or("Unknown app")};
    parts_.prompts.raise_permission_prompt(requester, resource, std::move(detail));
  }
  return permission == EffectivePermission::allowed;
}

bool Permissions::principal_may_use(const PrincipalRef& principal, Resource resource) const {
  return is_obtainable(effective_for(resource, inputs_for(principal, resource)).effective);
}

PermissionInputs Permissions::inputs_for(const PrincipalRef& principal, Resource resource) const {
  PermissionInputs inputs = inputs_for(principal.kind, resource);
  inputs.setting = parts_.policy.permission_setting(principal, resource);
  return inputs;
}

PermissionInputs Permissions::inputs_for(PrincipalKind kind, Resource resource) const {
  return {
      .unavailable = parts_.capabilities.os_capability(resource),
      .host_switch = parts_.switches.host_switch(resource),
      .setting = PermissionSetting::inherit,
      .global = parts_.policy.global_permission(kind, resource),
  };
}

EffectivePermission Permissions::configured(const PrincipalRef& principal, Resource resource) const {
  const auto permission = effective_for(resource, inputs_for(principal, resource)).effective;
  const bool granted =
      permission == EffectivePermission::ask && parts_.grants.permission_grant_until(principal, resource);
  return granted ? EffectivePermission::allowed : permission;
}

EffectivePermission Permissions::answered(EffectivePermission permission, const std::string& client_id,
                                          Resource resource) const {
  if (permission != EffectivePermission::ask) return permission;
  const auto answer = parts_.prompts.session_decision(client_id, resource);
  if (!answer) return permission;
  return *answer ? EffectivePermission::allowed : EffectivePermission::never;
}

}  // namespace velnor::hub
