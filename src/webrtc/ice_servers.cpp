#include "webrtc/ice_servers.hpp"

#include "net/url.hpp"

namespace velnor::webrtc {

std::string stun_url(std::string_view server) {
  for (const std::string_view prefix : {"stun://", "stun:"}) {
    if (server.starts_with(prefix)) return fmt::format("stun://{}", server.substr(prefix.size()));
  }
  return fmt::format("stun://{}", server);
}

std::optional<std::string> turn_url(std::string_view url, const protocol::TurnServer& server) {
  if (!url.starts_with("turn:") && !url.starts_with("turns:")) return std::nullopt;
  const std::size_t colon = url.find(':');
  const auto parsed = net::Url::parse(fmt::format("{}://{}", url.substr(0, colon), url.substr(colon + 1)));
  if (!parsed) return std::nullopt;
  return fmt::format("{}://{}:{}@{}{}{}", parsed->scheme, net::encode_segment(server.username),
                     net::encode_segment(server.credential), parsed->authority(), parsed->query.empty() ? "" : "?",
                     parsed->query);
}

}  // namespace velnor::webrtc
