#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "protocol/broker.hpp"

/// A browser's names for STUN and TURN servers, as the URLs that webrtcbin takes.
namespace velnor::webrtc {

std::string stun_url(std::string_view server);

/// The result holds the server's credential: never log it. Empty when `url` doesn't name a TURN server.
std::optional<std::string> turn_url(std::string_view url, const protocol::TurnServer& server);

}  // namespace velnor::webrtc
