#include "commands/reachability.hpp"

#include "base/base64.hpp"
#include "base/version.hpp"
#include "cloud/endpoints.hpp"
#include "hub/devices/pairing.hpp"
#include "hub/identity.hpp"
#include "hub/network/network.hpp"
#include "hub/settings/relay.hpp"

namespace velnor::commands {
namespace {

struct ServerInfo {
  std::uint16_t port = 0;
  std::string host_id;
  std::string host_name;
  std::string host_public_key;
  std::vector<std::string> urls;
  std::string_view version;
  PortStatus port_status;
  std::string_view os = "macos";
  JSON_FIELDS(port, host_id, host_name, host_public_key, urls, version, port_status, os)
};

struct PairingCodeView {
  std::string code;
  std::int64_t expires_at_ms = 0;
  std::string qr_url;
  std::string url;
  std::string interface_id;
  std::optional<std::string> cloud_url;
  JSON_FIELDS(code, expires_at_ms, qr_url, url, interface_id, (cloud_url, or_null))
};

/// What a link carries after its "#": the code, who issued it, and the members that tell the way there.
std::string link_payload(const hub::Hub& hub, const std::string& code, json::Object way) {
  way.insert({{"code", code},
              {"hostId", hub.identity().host_id()},
              {"hostName", hub.host_name()},
              {"hostPublicKey", hub.identity().public_key_text()},
              {"v", 1}});
  return base64::encode_url(json::write(json::Value(std::move(way))));
}

std::optional<std::string> relay_link(const hub::Hub& hub, const std::string& code) {
  if (!hub.relay().broker_enabled()) return std::nullopt;
  const json::Object way{{"apiOrigin", cloud::api_origin().value_or("")},
                         {"token", hub.relay().mint_broker_connect_token().token}};
  return fmt::format("{}/v/{}/#connect={}", cloud::client_origin(), cloud::client_version_segment(version()),
                     link_payload(hub, code, way));
}

PairingCodeView create_pairing_code(const hub::Hub& hub, std::optional<std::string> interface_id) {
  hub::Network& network = hub.network();
  const auto [code, expires_at_ms] = hub.pairing().issue_code();

  // The link is good whether or not the choice is remembered.
  if (interface_id) std::ignore = network.set_selected_interface(*interface_id);
  if (!interface_id) interface_id = network.selected_interface_id();
  const std::string url = network.pairing_url(interface_id)
                              .or_else([&] { return network.pairing_url(); })
                              .value_or(fmt::format("http://localhost:{}", hub.port()));

  return {.code = code,
          .expires_at_ms = expires_at_ms,
          .qr_url = url + "/#pair=" + link_payload(hub, code, {{"url", url}}),
          .url = url,
          .interface_id = interface_id.value_or(""),
          .cloud_url = relay_link(hub, code)};
}

void add_interfaces(Table& table, hub::Network& network) {
  table.add("list_network_interfaces", [&] { return network.network_interfaces_labeled(); });
  table.add("set_interface_enabled", {"id", "enabled"},
            [&](std::string id, bool enabled) -> Result<std::vector<hub::NetworkInterface>> {
              TRY(network.set_interface_enabled(id, enabled));
              return network.network_interfaces_labeled();
            });
  table.add("get_selected_interface", [&] { return network.selected_interface(); });
  table.add("set_selected_interface", {"id"}, [&](std::string id) -> Result<std::optional<hub::NetworkInterface>> {
    TRY(network.set_selected_interface(id));
    return network.selected_interface();
  });
}

}  // namespace

void add_reachability_commands(Table& table, const hub::Hub& hub, PortStatus port_status) {
  table.add("get_server_info", [hub, port_status] {
    return ServerInfo{.port = hub.port(),
                      .host_id = hub.identity().host_id(),
                      .host_name = hub.host_name(),
                      .host_public_key = hub.identity().public_key_text(),
                      .urls = hub.network().urls(),
                      .version = version(),
                      .port_status = port_status};
  });
  table.add("create_pairing_code", {"interfaceId"},
            [hub](std::optional<std::string> id) { return create_pairing_code(hub, std::move(id)); });
  add_interfaces(table, hub.network());
}

}  // namespace velnor::commands
