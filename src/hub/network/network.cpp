#include "hub/network/network.hpp"

#include <algorithm>
#include <tuple>

#include "hub/context.hpp"
#include "hub/settings/table.hpp"

namespace velnor::hub {
namespace {

constexpr std::string_view kSelectedKey = "selected_interface";
constexpr Duration kVpnCacheLifetime = 10s;

std::string enabled_key(const std::string& id) { return "iface_enabled:" + id; }

class SystemNetwork final : public NetworkProbe {
  std::vector<InterfaceAddress> addresses() override { return system_addresses(); }
  std::optional<tailscale::Snapshot> vpn() override { return tailscale::snapshot(); }
};

}  // namespace

std::unique_ptr<NetworkProbe> system_network() { return std::make_unique<SystemNetwork>(); }

std::vector<NetworkInterface> Network::network_interfaces() const {
  std::vector<NetworkInterface> interfaces;
  for (const auto& [name, ip] : probe_->addresses()) {
    if (const auto kind = classify_address(ip)) {
      interfaces.push_back({name, name, ip, *kind, url_of(ip), interface_enabled(name, *kind)});
    }
  }
  std::ranges::stable_sort(interfaces, {}, [](const auto& entry) { return std::tie(entry.kind, entry.id); });
  return interfaces;
}

std::vector<NetworkInterface> Network::network_interfaces_labeled() {
  auto interfaces = network_interfaces();
  // The VPN's addresses are never private ones, so most hosts are spared the probe.
  if (std::ranges::count(interfaces, InterfaceKind::other, &NetworkInterface::kind) == 0) return interfaces;
  const auto snapshot = vpn();
  if (!snapshot) return interfaces;

  for (NetworkInterface& interface : interfaces) {
    if (std::ranges::count(snapshot->ips, interface.ip) == 0) continue;
    interface.provider = Provider::tailscale;
    interface.detail = snapshot->tailnet;
  }
  return interfaces;
}

std::optional<tailscale::Snapshot> Network::vpn() {
  // Held across the probe on purpose: listings that come meanwhile wait for it rather than start their own.
  const auto cache = vpn_.lock();
  if (!cache->probed || context_.clock.now() - *cache->probed >= kVpnCacheLifetime) {
    cache->snapshot = probe_->vpn();
    cache->probed = context_.clock.now();
  }
  return cache->snapshot;
}

bool Network::interface_enabled(const std::string& id, InterfaceKind kind) const {
  const auto stored = table_.text(enabled_key(id));
  return stored ? stored == "true" : kind != InterfaceKind::other;
}

Result<> Network::set_interface_enabled(const std::string& id, bool enabled) {
  TRY(table_.set_flag(enabled_key(id), enabled));
  context_.channels.interfaces_changed.send();
  context_.events.emit("interfaces:changed");
  return {};
}

bool Network::is_interface_allowed(const std::string& local_ip) const {
  return std::ranges::any_of(network_interfaces(),
                             [&](const NetworkInterface& entry) { return entry.enabled && entry.ip == local_ip; });
}

std::optional<NetworkInterface> Network::selected_interface() const {
  auto enabled = network_interfaces();
  std::erase_if(enabled, [](const NetworkInterface& entry) { return !entry.enabled; });
  const auto stored = std::ranges::find(enabled, stored_interface_id(), &NetworkInterface::id);
  if (stored != enabled.end()) return *stored;

  for (const InterfaceKind kind : {InterfaceKind::lan, InterfaceKind::linklocal, InterfaceKind::loopback}) {
    const auto found = std::ranges::find(enabled, kind, &NetworkInterface::kind);
    if (found != enabled.end()) return *found;
  }
  return std::nullopt;
}

std::optional<std::string> Network::selected_interface_id() const {
  return selected_interface().transform([](const NetworkInterface& entry) { return entry.id; });
}

std::optional<std::string> Network::stored_interface_id() const { return table_.text(kSelectedKey); }

Result<> Network::set_selected_interface(const std::string& id) {
  TRY(table_.set_text(kSelectedKey, id));
  context_.events.emit("interfaces:changed");
  return {};
}

std::optional<std::string> Network::pairing_url(const std::optional<std::string>& id) const {
  if (!id) return selected_interface().transform([](const NetworkInterface& entry) { return entry.url; });
  for (const NetworkInterface& entry : network_interfaces()) {
    if (entry.id == id) return entry.url;
  }
  return std::nullopt;
}

std::vector<std::string> Network::urls() const {
  if (const auto ip = local_ipv4(probe_->addresses())) return {url_of(*ip), url_of("localhost")};
  return {url_of("localhost")};
}

ConnectionVia Network::connection_via(const std::optional<std::string>& local_ip) {
  if (!local_ip) return {Transport::broker, "Cloud relay"};
  for (const NetworkInterface& entry : network_interfaces_labeled()) {
    if (entry.ip == local_ip) return {Transport::lan, interface_label(entry), entry.ip, entry.kind, entry.provider};
  }
  return {Transport::lan, *local_ip, local_ip, classify_address(*local_ip)};
}

std::string Network::url_of(std::string_view host) const { return fmt::format("http://{}:{}", host, port_); }

}  // namespace velnor::hub
