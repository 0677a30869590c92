#pragma once

#include <cstdint>
#include <string>

#include "net/server/listener.hpp"

/// Which port the session server takes. Candidates are a hundred apart, as the ports after it are used too.
namespace velnor::server::ports {

inline constexpr std::uint16_t kDefaultBase = 36400;

struct NoFreeBlock {
  std::uint16_t tried_blocks = 0;

  std::string text() const;
};

/// Listens on every IPv4 address: at `VELNOR_PORT` if that is a port (0 takes any), else at the first free candidate.
Result<net::Listener, NoFreeBlock> resolve_session();

}  // namespace velnor::server::ports
