#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "base/function_ref.hpp"
#include "base/guarded.hpp"
#include "base/json.hpp"
#include "hub/permissions/model.hpp"

namespace velnor::hub {

struct Context;

struct ActiveGrant {
  PrincipalKind kind{};
  std::string id;
  Resource resource{};
  std::string label;
  std::int64_t expires_at_ms = 0;
  JSON_FIELDS(kind, id, resource, label, expires_at_ms)
};

/// The operator's yes for a while. It lifts an `ask`, nothing else, and survives a restart.
class Grants {
 public:
  explicit Grants(Context& context);

  /// Does nothing for `session` and `always`. A grant that can't be stored still holds until the host stops.
  void grant_permission(const PrincipalRef& principal, Resource resource, PermissionGrant grant);
  /// In Unix milliseconds; empty when there is no grant or it has run out.
  std::optional<std::int64_t> permission_grant_until(const PrincipalRef& principal, Resource resource);
  /// By principal id, then by the resource's name.
  std::vector<ActiveGrant> permission_grants();

  /// The grants end at once. An error says that one is still in the store, and would return at the next start.
  Result<> forget_permission_grants(const PrincipalScope& holders, Resource resource);

 private:
  using Key = std::pair<PrincipalRef, Resource>;

  std::int64_t now_ms() const;
  void forget_expired();
  Result<> forget_where(FunctionRef<bool(const Key&, std::int64_t expires_at_ms)> ends);

  Context& context_;
  /// Makes writes reach the store and the memory in the same order.
  std::mutex writing_;
  Guarded<std::map<Key, std::int64_t>> expiries_;
};

}  // namespace velnor::hub
