#pragma once

#include <cstdint>
#include <memory>

#include "base/guarded.hpp"
#include "hub/network/interfaces.hpp"
#include "hub/network/tailscale.hpp"

namespace velnor::hub {

class SettingsTable;
struct Context;

/// What the operating system knows about the network.
class NetworkProbe {
 public:
  virtual ~NetworkProbe() = default;
  virtual std::vector<InterfaceAddress> addresses() = 0;
  virtual std::optional<tailscale::Snapshot> vpn() = 0;
};

std::unique_ptr<NetworkProbe> system_network();

/// Which interfaces clients may come through, and which one pairing links point at. The list is read afresh on every
/// call.
class Network {
 public:
  Network(Context& context, SettingsTable& table, std::uint16_t port, std::unique_ptr<NetworkProbe> probe)
      : context_(context), table_(table), port_(port), probe_(std::move(probe)) {}

  /// By kind, then by id.
  std::vector<NetworkInterface> network_interfaces() const;
  /// With the VPN's addresses marked. Blocks while the VPN's tool is asked, which is at most every 10 s.
  std::vector<NetworkInterface> network_interfaces_labeled();

  /// Until the operator says otherwise, all are enabled but those of kind `other`.
  bool interface_enabled(const std::string& id, InterfaceKind kind) const;
  Result<> set_interface_enabled(const std::string& id, bool enabled);
  /// Whether a connection may arrive on this address of the host.
  bool is_interface_allowed(const std::string& local_ip) const;

  /// The operator's choice while it exists and is enabled, else the best of those that are.
  std::optional<NetworkInterface> selected_interface() const;
  std::optional<std::string> selected_interface_id() const;
  /// The operator's choice as it was stored, usable or not.
  std::optional<std::string> stored_interface_id() const;
  Result<> set_selected_interface(const std::string& id);

  /// The URL of the interface, enabled or not; without an id, of the selected one.
  std::optional<std::string> pairing_url(const std::optional<std::string>& id = {}) const;
  /// The advertised address's URL, if there is one, then localhost's.
  std::vector<std::string> urls() const;

  /// No address stands for the relay. May block like `network_interfaces_labeled`.
  ConnectionVia connection_via(const std::optional<std::string>& local_ip);

 private:
  struct VpnCache {
    std::optional<Instant> probed;
    std::optional<tailscale::Snapshot> snapshot;
  };

  std::optional<tailscale::Snapshot> vpn();
  std::string url_of(std::string_view host) const;

  Context& context_;
  SettingsTable& table_;
  const std::uint16_t port_;
  const std::unique_ptr<NetworkProbe> probe_;
  Guarded<VpnCache> vpn_;
};

}  // namespace velnor::hub
