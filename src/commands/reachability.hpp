#pragma once

#include <cstdint>
#include <string_view>
#include <variant>

#include "commands/table.hpp"
#include "hub/hub.hpp"

namespace velnor::commands {

struct PortOk {
  static constexpr std::string_view tag_key = "status";
  static constexpr std::string_view tag = "ok";
};

struct PortBumped {
  static constexpr std::string_view tag_key = "status";
  static constexpr std::string_view tag = "bumped";
  std::uint16_t session_port = 0;
  std::uint16_t default_base = 0;
  JSON_FIELDS(session_port, default_base)
};

struct PortUnavailable {
  static constexpr std::string_view tag_key = "status";
  static constexpr std::string_view tag = "unavailable";
  std::uint16_t default_base = 0;
  std::uint16_t tried_blocks = 0;
  JSON_FIELDS(default_base, tried_blocks)
};

/// How the search for a session port ended at start-up.
using PortStatus = std::variant<PortOk, PortBumped, PortUnavailable>;

/// What this host is and where it listens, pairing codes with their links, and the network interfaces.
void add_reachability_commands(Table& table, const hub::Hub& hub, PortStatus port_status);

}  // namespace velnor::commands
