#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "base/enum_names.hpp"
#include "hub/principal.hpp"
#include "protocol/vocabulary.hpp"

/// The vocabulary of permissions, and the one rule that decides them. Nothing here has state.
namespace velnor::hub {

using protocol::Resource;

/// A principal's own setting.
enum class PermissionSetting { inherit, allow, ask, deny };
ENUM_NAMES(PermissionSetting, "inherit", "allow", "ask", "deny")

/// The default for a kind of principal.
enum class GlobalPermission { allow, ask, deny };
ENUM_NAMES(GlobalPermission, "allow", "ask", "deny")

enum class EffectivePermission { allowed, ask, never, unavailable };
ENUM_NAMES(EffectivePermission, "allowed", "ask", "denied", "unavailable")

/// Sums up ten settings for the operator. It is computed, never stored.
enum class PermissionRole { viewer, presenter, full_control, custom };
ENUM_NAMES(PermissionRole, "viewer", "presenter", "full-control", "custom")

/// How long an operator's yes lasts.
enum class PermissionGrant { session, one_hour, eight_hours, one_day, always };
ENUM_NAMES(PermissionGrant, "session", "one-hour", "eight-hours", "one-day", "always")

/// Allowed, or at least worth asking for.
constexpr bool is_obtainable(EffectivePermission permission) {
  return permission == EffectivePermission::allowed || permission == EffectivePermission::ask;
}

std::string_view label_of(Resource resource);
GlobalPermission built_in_default(Resource resource);

struct PermissionInputs {
  /// Why this computer can't offer the resource.
  std::optional<std::string_view> unavailable;
  bool host_switch = false;
  PermissionSetting setting{};
  GlobalPermission global{};
};

struct Decision {
  EffectivePermission effective{};
  std::string_view reason;
};

/// The capability goes before the host switch, the switch before the principal's setting, and that before the default.
Decision effective_for(Resource resource, const PermissionInputs& inputs);

/// One value for each resource, in their order.
template <class T>
using PerResource = std::array<T, kEnumValues<Resource>.size()>;

constexpr std::size_t index_of(Resource resource) { return static_cast<std::size_t>(resource); }

auto per_resource(const auto& value_for) {
  PerResource<decltype(value_for(Resource{}))> values{};
  for (const Resource resource : kEnumValues<Resource>) values[index_of(resource)] = value_for(resource);
  return values;
}

/// `custom` has no preset.
std::optional<PerResource<PermissionSetting>> role_settings(PermissionRole role);
std::optional<PerResource<GlobalPermission>> role_defaults(PermissionRole role);
PermissionRole role_of(const PerResource<PermissionSetting>& settings);
PermissionRole role_of(const PerResource<GlobalPermission>& defaults);

/// The principals that a change concerns: one, or all of a kind.
struct PrincipalScope {
  PrincipalScope(const PrincipalRef& principal) : kind(principal.kind), id(principal.id) {}
  PrincipalScope(PrincipalKind all) : kind(all) {}

  bool contains(const PrincipalRef& principal) const { return principal.kind == kind && (!id || principal.id == *id); }

  PrincipalKind kind;
  std::optional<std::string> id;
};

}  // namespace velnor::hub
