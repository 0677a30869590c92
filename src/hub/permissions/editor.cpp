#include "hub/permissions/editor.hpp"

#include "base/logging.hpp"
#include "hub/context.hpp"
#include "hub/permissions/grants.hpp"
#include "hub/permissions/permissions.hpp"
#include "hub/permissions/policy.hpp"
#include "hub/permissions/prompts.hpp"

namespace velnor::hub {
namespace {

constexpr logging::Logger kLog{"velnor::hub::permissions"};

template <class T>
Result<> apply_preset(const std::optional<PerResource<T>>& preset, const auto& set) {
  if (!preset) return fail("`custom` is not a settable role; set the resources directly");
  for (const Resource resource : kEnumValues<Resource>) TRY(set(resource, (*preset)[index_of(resource)]));
  return {};
}

}  // namespace

Result<> PermissionEditor::set_permission_setting(const PrincipalRef& principal, Resource resource,
                                                  PermissionSetting setting) {
  TRY(policy_.store_setting(principal, resource, setting));
  return withdraw(principal, resource);
}

Result<> PermissionEditor::set_global_permission(PrincipalKind kind, Resource resource, GlobalPermission value) {
  TRY(policy_.store_default(kind, resource, value));
  return withdraw(kind, resource);
}

Result<> PermissionEditor::set_permission_role(const PrincipalRef& principal, PermissionRole role) {
  return apply_preset(role_settings(role), [&](Resource resource, PermissionSetting setting) {
    return set_permission_setting(principal, resource, setting);
  });
}

Result<> PermissionEditor::set_global_role(PrincipalKind kind, PermissionRole role) {
  return apply_preset(role_defaults(role), [&](Resource resource, GlobalPermission value) {
    return set_global_permission(kind, resource, value);
  });
}

Result<> PermissionEditor::end_permission_grant(const PrincipalRef& principal, Resource resource) {
  return withdraw(principal, resource);
}

bool PermissionEditor::respond_permission(const std::string& request_id, bool allowed, PermissionGrant grant) {
  const auto prompt = prompts_.settle(request_id, allowed);
  if (!prompt) return false;
  const std::string& client_id = prompt->view.client_id;
  const Resource resource = prompt->view.resource;

  if (allowed) {
    // A session answer left beside a timed grant would keep it alive after it has run out.
    if (record_yes(prompt->principal, resource, grant)) prompts_.forget_decision(client_id, resource, true);
    prompts_.forget_ask(client_id, resource);
  }
  kLog.info("operator answered a permission request resource={} allowed={} grant={}", name_of(resource), allowed,
            name_of(grant));
  context_.events.emit("permission:resolved", PermissionResolved{request_id, allowed});
  context_.channels.permissions_changed.send();
  context_.channels.permission_answers.send({client_id, resource, allowed});
  return true;
}

bool PermissionEditor::deny_permission_always(const std::string& request_id) {
  const auto prompt = prompts_.find(request_id);
  if (!prompt) return false;
  const std::string& client_id = prompt->view.client_id;
  const Resource resource = prompt->view.resource;

  const auto stored = policy_.store_setting(prompt->principal, resource, PermissionSetting::deny);
  if (!kLog.warn_if_failed(stored, "could not store a denial from a prompt")) return false;
  // This closes the prompt. No grant lifts a denial, so one that stays in the store does no harm.
  kLog.warn_if_failed(withdraw(prompt->principal, resource), "after a denial");
  kLog.info("setting a capability to never after repeated requests resource={}", name_of(resource));
  prompts_.forget_ask(client_id, resource);
  context_.channels.permission_answers.send({client_id, resource, false});
  return true;
}

bool PermissionEditor::record_yes(const PrincipalRef& principal, Resource resource, PermissionGrant grant) {
  if (grant == PermissionGrant::session) return false;
  if (grant != PermissionGrant::always) {
    grants_.grant_permission(principal, resource, grant);
    return true;
  }
  const auto stored = set_permission_setting(principal, resource, PermissionSetting::allow);
  if (!kLog.warn_if_failed(stored, "could not store a standing allow from a prompt")) return false;
  kLog.info("allowing from now on, at the operator's request kind={} resource={}", name_of(principal.kind),
            name_of(resource));
  return true;
}

Result<> PermissionEditor::withdraw(const PrincipalScope& principals, Resource resource) {
  prompts_.withdraw(principals, resource);
  auto forgotten = grants_.forget_permission_grants(principals, resource);
  if (resource == Resource::virtual_monitor) revoke_unpermitted_virtual_monitors();
  context_.announce_permissions_changed();
  return forgotten;
}

void PermissionEditor::revoke_unpermitted_virtual_monitors() {
  const auto& monitors = context_.ports.virtual_monitors;
  for (const ActiveMonitor& monitor : monitors.list(&VirtualMonitorControl::active)) {
    if (permissions_.permits_quiet(monitor.client_id, Resource::virtual_monitor)) continue;
    monitors.call(&VirtualMonitorControl::destroy_for, monitor.client_id);
  }
}

}  // namespace velnor::hub
