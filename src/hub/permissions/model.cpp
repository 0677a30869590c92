#include "hub/permissions/model.hpp"

#include <utility>

namespace velnor::hub {
namespace {

struct ResourceTraits {
  std::string_view label;
  GlobalPermission built_in;
};

constexpr PerResource<ResourceTraits> kResources{{
    {"Connect", GlobalPermission::ask},
    {"Remote input", GlobalPermission::allow},
    {"Terminal", GlobalPermission::ask},
    {"Drawing", GlobalPermission::allow},
    {"Bring apps to front", GlobalPermission::allow},
    {"Use as webcam", GlobalPermission::allow},
    {"Share system audio", GlobalPermission::allow},
    {"Virtual monitors", GlobalPermission::allow},
    {"Record camera", GlobalPermission::ask},
    {"Record audio", GlobalPermission::ask},
}};

/// A role denies these resources and leaves the others as they come.
bool role_denies(PermissionRole role, Resource resource) {
  switch (resource) {
    case Resource::drawing: return role == PermissionRole::viewer;
    case Resource::input:
    case Resource::foreground:
    case Resource::camera:
    case Resource::virtual_monitor: return role != PermissionRole::full_control;
    default: return false;
  }
}

template <class T>
PermissionRole matching_role(const PerResource<T>& values, std::optional<PerResource<T>> (*preset)(PermissionRole)) {
  for (const PermissionRole role : kEnumValues<PermissionRole>) {
    if (preset(role) == values) return role;
  }
  return PermissionRole::custom;
}

}  // namespace

std::string_view label_of(Resource resource) { return kResources[index_of(resource)].label; }

GlobalPermission built_in_default(Resource resource) { return kResources[index_of(resource)].built_in; }

Decision effective_for(Resource resource, const PermissionInputs& inputs) {
  using enum EffectivePermission;
  if (inputs.unavailable) return {unavailable, *inputs.unavailable};
  if (!inputs.host_switch) return {never, "Off — the switch above is off for everyone"};

  const bool connect = resource == Resource::connect;
  switch (inputs.setting) {
    case PermissionSetting::allow: return {allowed, "Allowed — set for this one"};
    case PermissionSetting::deny: return {never, "Never — turned off for this one"};
    case PermissionSetting::ask:
      return {ask, connect ? "Ask — you're asked on every connection" : "Ask — you're asked once per session"};
    case PermissionSetting::inherit: break;
  }
  switch (inputs.global) {
    case GlobalPermission::allow: return {allowed, "Allowed — from the default"};
    case GlobalPermission::deny: return {never, "Never — from the default"};
    case GlobalPermission::ask:
      return {ask, connect ? "Ask — the default asks on every connection" : "Ask — the default asks once per session"};
  }
  std::unreachable();
}

std::optional<PerResource<PermissionSetting>> role_settings(PermissionRole role) {
  if (role == PermissionRole::custom) return std::nullopt;
  return per_resource([&](Resource resource) {
    return role_denies(role, resource) ? PermissionSetting::deny : PermissionSetting::inherit;
  });
}

std::optional<PerResource<GlobalPermission>> role_defaults(PermissionRole role) {
  if (role == PermissionRole::custom) return std::nullopt;
  return per_resource([&](Resource resource) {
    return role_denies(role, resource) ? GlobalPermission::deny : built_in_default(resource);
  });
}

PermissionRole role_of(const PerResource<PermissionSetting>& settings) {
  return matching_role(settings, role_settings);
}

PermissionRole role_of(const PerResource<GlobalPermission>& defaults) { return matching_role(defaults, role_defaults); }

}  // namespace velnor::hub
