#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "hub/hub.hpp"

namespace velnor::cloud {

/// The WebSocket at which the host registers. It tells the relay who the host is and where the LAN reaches it.
Result<std::string> registration_url(const hub::Hub& hub, std::string_view origin, std::string_view app_version);

}  // namespace velnor::cloud
