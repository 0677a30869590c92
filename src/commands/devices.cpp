#include "commands/devices.hpp"

#include "commands/vocabulary.hpp"
#include "hub/devices/approvals.hpp"
#include "hub/devices/devices.hpp"
#include "hub/revocation.hpp"

namespace velnor::commands {

void add_device_commands(Table& table, const hub::Hub& hub) {
  hub::Devices& devices = hub.devices();
  hub::Approvals& approvals = hub.approvals();
  hub::Revocation& revocation = hub.revocation();

  table.add("list_devices", [&] { return devices.list_devices(); });
  table.add("rename_device", {"clientId", "name"},
            [&](std::string id, std::string name) { return devices.rename_device(id, name); });
  table.add("set_device_revoked", {"clientId", "revoked"},
            [&](std::string id, bool revoked) { return revocation.set_revoked(id, revoked); });

  table.add("list_pending_approvals", [&] { return approvals.list_pending(); });
  table.add("respond_approval", {"clientId", "approve", "grant"}, [&](std::string id, bool approve, GrantArg grant) {
    return approvals.respond_to_approval(id, approve, or_session(grant));
  });
  table.add("deny_connection_always", {"clientId"},
            [&](std::string id) { return approvals.deny_connection_always(id); });
}

}  // namespace velnor::commands
