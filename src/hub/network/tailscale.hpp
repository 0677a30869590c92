#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/clock.hpp"

namespace velnor::hub::tailscale {

struct Snapshot {
  /// The addresses that the VPN gives this computer. Never empty.
  std::vector<std::string> ips;
  std::optional<std::string> tailnet;
};

/// Asks each program for its status, until one answers with JSON within `patience`. Blocks meanwhile.
std::optional<Snapshot> snapshot(const std::vector<std::string>& programs, Duration patience);

/// The same, where the tool is usually installed.
std::optional<Snapshot> snapshot();

}  // namespace velnor::hub::tailscale
