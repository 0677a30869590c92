#pragma once

#include <cstdint>
#include <optional>

#include "net/server/request.hpp"

namespace velnor::mcp {

/// A page on another site can make a browser send requests to the loopback address, and a name that it controls can
/// be made to resolve there. So the control listener answers only requests that name it as 127.0.0.1 or localhost with
/// its own port, and none that a foreign page sent. This runs before any body is read.
std::optional<net::Response> refuse_foreign(const net::Request& request, std::uint16_t port);

/// Whether `url`'s scheme, host and port are this listener's.
bool is_own_origin(std::string_view origin, std::uint16_t port);

}  // namespace velnor::mcp
