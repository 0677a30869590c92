#pragma once

#include <optional>
#include <string>
#include <vector>

#include "hub/network/interfaces.hpp"

namespace velnor::hub {

class Connections;
struct Context;

struct TrustedDevice {
  std::string client_id;
  std::string name;
  std::string paired_at;
  std::optional<std::string> last_seen;
  bool revoked = false;
  bool online = false;
  std::optional<ConnectionVia> connected_via;
  JSON_FIELDS(client_id, name, paired_at, (last_seen, or_null), revoked, online, connected_via)
};

/// The paired devices. A record that can't be read counts as no device. `Revocation` revokes them.
class Devices {
 public:
  Devices(Context& context, Connections& connections) : context_(context), connections_(connections) {}

  /// Those that are not revoked, newest first.
  std::vector<TrustedDevice> list_devices() const;
  bool rename_device(const std::string& client_id, std::string_view name);
  std::optional<std::string> device_name(const std::string& client_id) const;
  /// True also when there is no such device.
  bool is_client_revoked(const std::string& client_id) const;

 private:
  Context& context_;
  Connections& connections_;
};

}  // namespace velnor::hub
