#pragma once

#include <map>
#include <mutex>
#include <utility>

#include "base/guarded.hpp"
#include "base/result.hpp"
#include "hub/permissions/model.hpp"

namespace velnor::store {
class Store;
}

namespace velnor::hub {

/// The stored settings of principals and defaults of kinds. `PermissionEditor` changes them.
///
/// A table that can't be read at start-up may have held any denial, so all that it covers is denied until the operator
/// sets it again.
class Policy {
 public:
  using Overrides = std::map<std::pair<PrincipalRef, Resource>, PermissionSetting>;

  explicit Policy(store::Store& store);

  PermissionSetting permission_setting(const PrincipalRef& principal, Resource resource) const;
  GlobalPermission global_permission(PrincipalKind kind, Resource resource) const;
  /// Every setting but `inherit`.
  Overrides overrides() const;

  /// Memory follows the store: a failed write changes nothing.
  Result<> store_setting(const PrincipalRef& principal, Resource resource, PermissionSetting setting);
  Result<> store_default(PrincipalKind kind, Resource resource, GlobalPermission value);

 private:
  bool load_permission_overrides();
  bool load_global_permissions();

  store::Store& store_;
  /// Makes writes reach the store and the memory in the same order. Readers never take it.
  std::mutex writing_;
  Guarded<Overrides> overrides_;
  Guarded<std::map<std::pair<PrincipalKind, Resource>, GlobalPermission>> defaults_;
  const bool overrides_loaded_;
  const bool defaults_loaded_;
};

}  // namespace velnor::hub
