#pragma once

#include <atspi/atspi-constants.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/accessibility.hpp"

/// How AT-SPI's roles, actions, events and key bindings are named for clients.
namespace velnor::platform::atspi {

struct States {
  std::uint64_t bits = 0;

  constexpr bool has(AtspiStateType state) const { return (bits >> state & 1) != 0; }
};

struct RoleName {
  std::string_view role;
  std::string_view subrole = {};
};

/// `role` is the number that the application sent, which need not be one that this build knows.
RoleName role_name(std::uint32_t role, States states);

/// Which of an element's own actions, by index, does what a client calls `action`.
std::optional<int> find_action(std::string_view action, std::string_view role, std::span<const std::string> own);
/// The names that `find_action` finds.
std::vector<std::string> action_names(std::string_view role, std::span<const std::string> own);

struct EventName {
  std::string_view member;
  /// Empty for any.
  std::string_view detail;
  std::string_view notification;
};

/// The events that tell of a change to what an `AxInfo` holds.
std::span<const EventName> content_events();

/// Reads the accelerator from an action's key binding, "mnemonic;menu path;accelerator".
std::optional<AxShortcut> parse_key_binding(std::string_view binding);

}  // namespace velnor::platform::atspi
