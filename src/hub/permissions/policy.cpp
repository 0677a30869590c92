#include "hub/permissions/policy.hpp"

#include "hub/permissions/stored_rows.hpp"

namespace velnor::hub {
namespace {

/// The value that holds without a row is stored as no row.
template <class T>
std::optional<std::string_view> state_of(T value, T without_row) {
  return value == without_row ? std::nullopt : std::optional(name_of(value));
}

}  // namespace

Policy::Policy(store::Store& store)
    : store_(store), overrides_loaded_(load_permission_overrides()), defaults_loaded_(load_global_permissions()) {}

PermissionSetting Policy::permission_setting(const PrincipalRef& principal, Resource resource) const {
  const auto overrides = overrides_.lock();
  const auto found = overrides->find({principal, resource});
  if (found != overrides->end()) return found->second;
  return overrides_loaded_ ? PermissionSetting::inherit : PermissionSetting::deny;
}

GlobalPermission Policy::global_permission(PrincipalKind kind, Resource resource) const {
  const auto defaults = defaults_.lock();
  const auto found = defaults->find({kind, resource});
  if (found != defaults->end()) return found->second;
  return defaults_loaded_ ? built_in_default(resource) : GlobalPermission::deny;
}

Policy::Overrides Policy::overrides() const {
  Overrides overrides = overrides_.copy();
  std::erase_if(overrides, [](const auto& entry) { return entry.second == PermissionSetting::inherit; });
  return overrides;
}

Result<> Policy::store_setting(const PrincipalRef& principal, Resource resource, PermissionSetting setting) {
  const std::lock_guard lock(writing_);
  TRY(store_.set_principal_permission(name_of(principal.kind), principal.id, name_of(resource),
                                      state_of(setting, PermissionSetting::inherit)));
  overrides_.lock()->insert_or_assign({principal, resource}, setting);
  return {};
}

Result<> Policy::store_default(PrincipalKind kind, Resource resource, GlobalPermission value) {
  const std::lock_guard lock(writing_);
  TRY(store_.set_global_permission(name_of(kind), name_of(resource), state_of(value, built_in_default(resource))));
  defaults_.lock()->insert_or_assign({kind, resource}, value);
  return {};
}

// A row with a word that this version doesn't know is left for the version that wrote it.

bool Policy::load_permission_overrides() {
  return load_rows(store_.list_principal_permissions(), "permission settings", [&](const auto& row) {
    const auto kind = parse_enum<PrincipalKind>(row.principal_kind);
    const auto resource = parse_enum<Resource>(row.resource);
    const auto setting = parse_enum<PermissionSetting>(row.state);
    if (kind && resource && setting) overrides_.lock()->insert({{{*kind, row.principal_id}, *resource}, *setting});
  });
}

bool Policy::load_global_permissions() {
  return load_rows(store_.list_global_permissions(), "permission defaults", [&](const auto& row) {
    const auto kind = parse_enum<PrincipalKind>(row.principal_kind);
    const auto resource = parse_enum<Resource>(row.resource);
    const auto value = parse_enum<GlobalPermission>(row.state);
    if (kind && resource && value) defaults_.lock()->insert({{*kind, *resource}, *value});
  });
}

}  // namespace velnor::hub
