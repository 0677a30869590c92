#include "hub/permissions/grants.hpp"

#include <algorithm>

#include "hub/context.hpp"
#include "hub/permissions/stored_rows.hpp"

namespace velnor::hub {
namespace {

constexpr logging::Logger kLog{"velnor::hub::permissions"};

/// The expiry of a grant that has ended but is still in the store. Every later sweep tries its row again.
constexpr std::int64_t kEnded = 0;

std::optional<std::chrono::milliseconds> duration_of(PermissionGrant grant) {
  switch (grant) {
    case PermissionGrant::one_hour: return 1h;
    case PermissionGrant::eight_hours: return 8h;
    case PermissionGrant::one_day: return 24h;
    default: return std::nullopt;
  }
}

}  // namespace

Grants::Grants(Context& context) : context_(context) {
  load_rows(context_.store.list_permission_grants(), "permission grants", [&](const auto& row) {
    const auto kind = parse_enum<PrincipalKind>(row.principal_kind);
    const auto resource = parse_enum<Resource>(row.resource);
    if (kind && resource) expiries_.lock()->insert({{{*kind, row.principal_id}, *resource}, row.expires_at_ms});
  });
  forget_expired();
}

void Grants::grant_permission(const PrincipalRef& principal, Resource resource, PermissionGrant grant) {
  const auto duration = duration_of(grant);
  if (!duration) return;
  const std::int64_t expiry = now_ms() + duration->count();
  {
    const std::lock_guard lock(writing_);
    kLog.warn_if_failed(
        context_.store.set_permission_grant(name_of(principal.kind), principal.id, name_of(resource), expiry),
        "could not persist a permission grant");
    expiries_.lock()->insert_or_assign({principal, resource}, expiry);
  }
  kLog.info("allowing without asking again for a while kind={} resource={} grant={}", name_of(principal.kind),
            name_of(resource), name_of(grant));
  context_.announce_permissions_changed();
}

std::optional<std::int64_t> Grants::permission_grant_until(const PrincipalRef& principal, Resource resource) {
  {
    const auto expiries = expiries_.lock();
    const auto found = expiries->find({principal, resource});
    if (found == expiries->end() || found->second == kEnded) return std::nullopt;
    if (now_ms() < found->second) return found->second;
  }
  forget_expired();
  return std::nullopt;
}

std::vector<ActiveGrant> Grants::permission_grants() {
  forget_expired();
  std::vector<ActiveGrant> grants;
  for (const auto& [key, expiry] : expiries_.copy()) {
    const auto& [principal, resource] = key;
    if (expiry == kEnded) continue;
    grants.push_back({principal.kind, principal.id, resource, std::string(label_of(resource)), expiry});
  }
  std::ranges::sort(grants, {}, [](const ActiveGrant& grant) {
    return std::pair(std::string_view(grant.id), name_of(grant.resource));
  });
  return grants;
}

Result<> Grants::forget_permission_grants(const PrincipalScope& holders, Resource resource) {
  return forget_where(
      [&](const Key& key, std::int64_t) { return key.second == resource && holders.contains(key.first); });
}

std::int64_t Grants::now_ms() const {
  return to_unix_ms(std::chrono::floor<std::chrono::seconds>(context_.clock.wall()));
}

void Grants::forget_expired() {
  const std::int64_t now = now_ms();
  kLog.warn_if_failed(forget_where([&](const Key&, std::int64_t expiry) { return expiry <= now; }),
                      "could not clear ended grants away");
}

Result<> Grants::forget_where(FunctionRef<bool(const Key&, std::int64_t)> ends) {
  const std::lock_guard lock(writing_);
  Result<> outcome;
  for (const auto& [key, expiry] : expiries_.copy()) {
    if (!ends(key, expiry)) continue;
    const auto& [principal, resource] = key;
    auto cleared = context_.store.clear_permission_grant(name_of(principal.kind), principal.id, name_of(resource));
    if (cleared) {
      expiries_.lock()->erase(key);
    } else {
      expiries_.lock()->at(key) = kEnded;
      outcome = std::unexpected(std::move(cleared).error().context("deleting a timed grant"));
    }
  }
  return outcome;
}

}  // namespace velnor::hub
