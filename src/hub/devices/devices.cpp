#include "hub/devices/devices.hpp"

#include "hub/context.hpp"
#include "hub/devices/connections.hpp"

namespace velnor::hub {

std::vector<TrustedDevice> Devices::list_devices() const {
  const auto records = context_.store.list_devices();
  if (!records) return {};

  std::vector<TrustedDevice> devices;
  for (const auto& record : *records) {
    if (record.revoked) continue;
    const auto via = connections_.connected_via(record.client_id);
    devices.push_back({
        .client_id = record.client_id,
        .name = record.name,
        .paired_at = record.paired_at,
        .last_seen = record.last_seen,
        .online = via.has_value(),
        .connected_via = via,
    });
  }
  return devices;
}

bool Devices::rename_device(const std::string& client_id, std::string_view name) {
  if (!context_.store.rename_device(client_id, sanitize_name(name)).value_or(false)) return false;
  context_.events.emit("devices:changed");
  return true;
}

std::optional<std::string> Devices::device_name(const std::string& client_id) const {
  const auto device = context_.store.get_device(client_id).value_or(std::nullopt);
  return device ? std::optional(device->name) : std::nullopt;
}

bool Devices::is_client_revoked(const std::string& client_id) const {
  const auto device = context_.store.get_device(client_id).value_or(std::nullopt);
  return !device || device->revoked;
}

}  // namespace velnor::hub
