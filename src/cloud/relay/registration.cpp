#include "cloud/relay/registration.hpp"

#include <algorithm>

#include "cloud/endpoints.hpp"
#include "hub/identity.hpp"
#include "hub/network/network.hpp"
#include "net/url.hpp"

namespace velnor::cloud {
namespace {

constexpr std::string_view kWebSchemes[] = {"http", "https", "ws", "wss", "ftp", "file"};

std::string client_origins(const hub::Network& network) {
  std::string origins;
  for (const hub::NetworkInterface& interface : network.network_interfaces()) {
    const bool reachable = interface.kind == hub::InterfaceKind::lan || interface.kind == hub::InterfaceKind::other;
    if (interface.enabled && reachable) origins += (origins.empty() ? "" : ",") + interface.url;
  }
  return origins;
}

}  // namespace

Result<std::string> registration_url(const hub::Hub& hub, std::string_view origin, std::string_view app_version) {
  net::Url url = TRY(net::Url::parse(origin));
  if (std::ranges::count(kWebSchemes, url.scheme) == 0) return fail("origin {} has no ws scheme", origin);
  url.scheme = url.is_secure() ? "wss" : "ws";
  url.path = "/v1/broker/host/" + net::encode_segment(hub.identity().host_id());
  url.append_query("name", hub.host_name());
  url.append_query("platform", kPlatform);
  url.append_query("publicKey", hub.identity().public_key_text());
  url.append_query("appVersion", app_version);
  if (const std::string origins = client_origins(hub.network()); !origins.empty()) {
    url.append_query("clientOrigins", origins);
  }
  return url.text();
}

}  // namespace velnor::cloud
