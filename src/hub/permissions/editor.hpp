#pragma once

#include <string>

#include "base/result.hpp"
#include "hub/permissions/model.hpp"

namespace velnor::hub {

class Grants;
class Permissions;
class Policy;
class Prompts;
struct Context;

/// What the operator does to permissions. A change is stored first; it then withdraws the session answers, prompts,
/// timed grants and virtual monitors that rested on the old value, even where the new value is the same.
///
/// An error means that nothing changed, or that the change holds but a grant that it ended is still in the store.
class PermissionEditor {
 public:
  PermissionEditor(Context& context, Policy& policy, Grants& grants, Prompts& prompts, Permissions& permissions)
      : context_(context), policy_(policy), grants_(grants), prompts_(prompts), permissions_(permissions) {}

  Result<> set_permission_setting(const PrincipalRef& principal, Resource resource, PermissionSetting setting);
  Result<> set_global_permission(PrincipalKind kind, Resource resource, GlobalPermission value);
  /// A role is set one resource at a time, up to the first error.
  Result<> set_permission_role(const PrincipalRef& principal, PermissionRole role);
  Result<> set_global_role(PrincipalKind kind, PermissionRole role);
  Result<> end_permission_grant(const PrincipalRef& principal, Resource resource);

  /// False when no such prompt is open.
  bool respond_permission(const std::string& request_id, bool allowed,
                          PermissionGrant grant = PermissionGrant::session);
  /// Refuses a prompt, and its resource to its principal from now on. False also when that can't be stored.
  bool deny_permission_always(const std::string& request_id);
  /// Returns whether the yes outlasts the session, as a timed grant or as a setting.
  bool record_yes(const PrincipalRef& principal, Resource resource, PermissionGrant grant);

 private:
  Result<> withdraw(const PrincipalScope& principals, Resource resource);
  void revoke_unpermitted_virtual_monitors();

  Context& context_;
  Policy& policy_;
  Grants& grants_;
  Prompts& prompts_;
  Permissions& permissions_;
};

}  // namespace velnor::hub
