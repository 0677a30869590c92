#pragma once

#include <compare>
#include <string>
#include <string_view>

#include "base/enum_names.hpp"

namespace velnor::hub {

enum class PrincipalKind { device, agent };
ENUM_NAMES(PrincipalKind, "device", "agent")

/// Who is acting. A device's id is its paired client id, an agent's id its OAuth client id.
struct PrincipalRef {
  PrincipalKind kind{};
  std::string id;

  static PrincipalRef device(std::string id) { return {PrincipalKind::device, std::move(id)}; }
  static PrincipalRef agent(std::string id) { return {PrincipalKind::agent, std::move(id)}; }

  auto operator<=>(const PrincipalRef&) const = default;
};

/// The display name for what a device or an app calls itself: trimmed, at most 64 characters, never empty.
std::string sanitize_name(std::string_view name);

}  // namespace velnor::hub
