#include "hub/permissions/views.hpp"

#include <algorithm>

#include "hub/directory.hpp"
#include "hub/permissions/grants.hpp"
#include "hub/permissions/permissions.hpp"
#include "hub/permissions/policy.hpp"

namespace velnor::hub {

PrincipalPermissions PermissionViews::principal_permissions(const PrincipalRef& principal) const {
  const auto rows = per_resource([&](Resource resource) { return row_for(principal, resource); });
  const auto role = role_of(per_resource([&](Resource resource) { return rows[index_of(resource)].setting; }));
  return {
      .kind = principal.kind,
      .id = principal.id,
      .name = directory_.principal_name(principal),
      .role = role,
      .resources = rows,
      .has_exceptions = role != PermissionRole::full_control,
  };
}

ResourcePermission PermissionViews::row_for(const PrincipalRef& principal, Resource resource) const {
  const PermissionInputs inputs = permissions_.inputs_for(principal, resource);
  const auto grant = grants_.permission_grant_until(principal, resource);
  Decision decision = effective_for(resource, inputs);
  if (grant && decision.effective == EffectivePermission::ask) {
    decision = {EffectivePermission::allowed, "Allowed for now — you said yes for a while"};
  }
  return {
      .resource = resource,
      .label = label_of(resource),
      .setting = inputs.setting,
      .host_switch = inputs.host_switch,
      .global = inputs.global,
      .unavailable = inputs.unavailable,
      .effective = decision.effective,
      .reason = decision.reason,
      .grant_expires_at_ms = grant,
  };
}

GlobalPermissions PermissionViews::global_permissions(PrincipalKind kind) const {
  auto rows = per_resource([&](Resource resource) {
    const PermissionInputs inputs = permissions_.inputs_for(kind, resource);
    const Decision decision = effective_for(resource, inputs);
    return GlobalResourcePermission{
        .resource = resource,
        .label = label_of(resource),
        .setting = inputs.global,
        .host_switch = inputs.host_switch,
        .unavailable = inputs.unavailable,
        .effective = decision.effective,
        .reason = decision.reason,
    };
  });
  for (const PermissionException& exception : permission_exceptions()) {
    if (exception.kind == kind) ++rows[index_of(exception.resource)].exceptions;
  }
  return {kind, role_of(per_resource([&](Resource resource) { return rows[index_of(resource)].setting; })), rows};
}

std::vector<PermissionException> PermissionViews::permission_exceptions() const {
  std::vector<PermissionException> exceptions;
  for (const auto& [key, setting] : policy_.overrides()) {
    const auto& [principal, resource] = key;
    if (const auto name = directory_.principal_name(principal)) {
      exceptions.push_back({principal.kind, principal.id, *name, resource, setting});
    }
  }
  std::ranges::stable_sort(exceptions, {}, [](const PermissionException& exception) {
    return std::pair(std::string_view(exception.name), name_of(exception.resource));
  });
  return exceptions;
}

}  // namespace velnor::hub
