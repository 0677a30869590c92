#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"

/// Addresses are in their usual text form throughout.
namespace velnor::hub {

/// Interfaces are listed in this order.
enum class InterfaceKind { loopback, lan, linklocal, other };
ENUM_NAMES(InterfaceKind, "loopback", "lan", "linklocal", "other")

enum class Provider { tailscale };
ENUM_NAMES(Provider, "tailscale")

enum class Transport { lan, broker };
ENUM_NAMES(Transport, "lan", "broker")

/// One IPv4 address of an interface. The addresses of one interface share its id, and so its switch.
struct NetworkInterface {
  std::string id;
  std::string name;
  std::string ip;
  InterfaceKind kind{};
  std::string url;
  bool enabled = false;
  std::optional<Provider> provider = {};
  /// The name of the VPN's network.
  std::optional<std::string> detail = {};
  JSON_FIELDS(id, name, ip, kind, url, enabled, provider, detail)
};

/// How a client reached the host.
struct ConnectionVia {
  Transport transport{};
  std::string label;
  /// The host's own address.
  std::optional<std::string> ip = {};
  std::optional<InterfaceKind> kind = {};
  std::optional<Provider> provider = {};
  JSON_FIELDS(transport, label, ip, kind, provider)

  bool operator==(const ConnectionVia&) const = default;
};

struct InterfaceAddress {
  std::string interface;
  std::string ip;
};

/// Empty for anything but an IPv4 address.
std::optional<InterfaceKind> classify_address(const std::string& ip);

/// The VPN's name for an address of the VPN, else the interface's.
std::string interface_label(const NetworkInterface& interface);

/// The address that the host advertises: a private one, else a link-local one.
std::optional<std::string> local_ipv4(std::vector<InterfaceAddress> addresses);

/// The operating system's IPv4 addresses; none when they can't be read.
std::vector<InterfaceAddress> system_addresses();

}  // namespace velnor::hub
