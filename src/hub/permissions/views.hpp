#pragma once

#include <cstdint>
#include <vector>

#include "base/json.hpp"
#include "hub/permissions/model.hpp"

namespace velnor::hub {

class Directory;
class Grants;
class Permissions;
class Policy;

struct ResourcePermission {
  Resource resource{};
  std::string_view label;
  PermissionSetting setting{};
  bool host_switch = false;
  GlobalPermission global{};
  std::optional<std::string_view> unavailable;
  EffectivePermission effective{};
  std::string_view reason;
  std::optional<std::int64_t> grant_expires_at_ms;
  JSON_FIELDS(resource, label, setting, host_switch, global, (unavailable, or_null), effective, reason,
              grant_expires_at_ms)
};

struct PrincipalPermissions {
  PrincipalKind kind{};
  std::string id;
  std::optional<std::string> name;
  PermissionRole role{};
  PerResource<ResourcePermission> resources;
  bool has_exceptions = false;
  JSON_FIELDS(kind, id, (name, or_null), role, resources, has_exceptions)
};

struct GlobalResourcePermission {
  Resource resource{};
  std::string_view label;
  GlobalPermission setting{};
  bool host_switch = false;
  std::optional<std::string_view> unavailable;
  EffectivePermission effective{};
  std::string_view reason;
  /// How many principals of the kind have a setting of their own.
  std::size_t exceptions = 0;
  JSON_FIELDS(resource, label, setting, host_switch, (unavailable, or_null), effective, reason, exceptions)
};

struct GlobalPermissions {
  PrincipalKind kind{};
  PermissionRole role{};
  PerResource<GlobalResourcePermission> resources;
  JSON_FIELDS(kind, role, resources)
};

struct PermissionException {
  PrincipalKind kind{};
  std::string id;
  std::string name;
  Resource resource{};
  PermissionSetting setting{};
  JSON_FIELDS(kind, id, name, resource, setting)
};

/// Permissions as the Settings window shows them. Session answers play no part. Every `string_view` is a constant.
class PermissionViews {
 public:
  PermissionViews(Directory& directory, Policy& policy, Grants& grants, Permissions& permissions)
      : directory_(directory), policy_(policy), grants_(grants), permissions_(permissions) {}

  PrincipalPermissions principal_permissions(const PrincipalRef& principal) const;
  GlobalPermissions global_permissions(PrincipalKind kind) const;
  /// The own settings of principals that are still known, by name, then by the resource's name.
  std::vector<PermissionException> permission_exceptions() const;

 private:
  ResourcePermission row_for(const PrincipalRef& principal, Resource resource) const;

  Directory& directory_;
  Policy& policy_;
  Grants& grants_;
  Permissions& permissions_;
};

}  // namespace velnor::hub
