#include "hub/network/interfaces.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>

#include <algorithm>
#include <array>

#include "base/utility.hpp"

namespace velnor::hub {

std::optional<InterfaceKind> classify_address(const std::string& ip) {
  std::array<std::uint8_t, 4> octets{};
  if (inet_pton(AF_INET, ip.c_str(), octets.data()) != 1) return std::nullopt;
  const int first = octets[0];
  const int second = octets[1];
  if (first == 127) return InterfaceKind::loopback;
  if (first == 169 && second == 254) return InterfaceKind::linklocal;
  const bool is_private =
      first == 10 || (first == 172 && second >= 16 && second <= 31) || (first == 192 && second == 168);
  return is_private ? InterfaceKind::lan : InterfaceKind::other;
}

std::string interface_label(const NetworkInterface& interface) {
  return interface.provider == Provider::tailscale ? "Tailscale" : interface.name;
}

std::optional<std::string> local_ipv4(std::vector<InterfaceAddress> addresses) {
  std::ranges::stable_sort(addresses, {}, &InterfaceAddress::interface);
  for (const InterfaceKind kind : {InterfaceKind::lan, InterfaceKind::linklocal}) {
    for (const InterfaceAddress& address : addresses) {
      if (classify_address(address.ip) == kind) return address.ip;
    }
  }
  return std::nullopt;
}

std::vector<InterfaceAddress> system_addresses() {
  ifaddrs* first = nullptr;
  if (getifaddrs(&first) != 0) return {};
  const Handle<ifaddrs, freeifaddrs> list(first);

  std::vector<InterfaceAddress> addresses;
  for (const ifaddrs* entry = first; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    std::array<char, INET_ADDRSTRLEN> ip{};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, ip.data(), ip.size());
    addresses.push_back({entry->ifa_name, ip.data()});
  }
  return addresses;
}

}  // namespace velnor::hub
