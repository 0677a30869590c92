#pragma once

#include <optional>
#include <string>

#include "base/result.hpp"
#include "hub/permissions/model.hpp"
#include "hub/principal.hpp"

/// Arguments that several topics take.
namespace velnor::commands {

Result<hub::PrincipalKind> kind_arg(const std::string& kind);

/// The id is taken as it is, known or not.
Result<hub::PrincipalRef> principal_arg(const std::string& kind, std::string id);

/// How long a yes lasts. A page may leave it out.
using GrantArg = std::optional<hub::PermissionGrant>;
inline hub::PermissionGrant or_session(GrantArg grant) { return grant.value_or(hub::PermissionGrant::session); }

}  // namespace velnor::commands
