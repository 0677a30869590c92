#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "hub/permissions/model.hpp"
#include "hub/waits.hpp"

namespace velnor::hub {

class PermissionEditor;
class Prompts;
struct Context;

struct PendingApproval {
  std::string client_id;
  std::string name;
  std::string requested_at;
  bool first_connection = false;
  std::uint32_t times_asked = 0;
  JSON_FIELDS(client_id, name, requested_at, first_connection, times_asked)
};

/// The devices that wait for the operator to let them in, for 45 s at most.
class Approvals {
 public:
  Approvals(Context& context, Prompts& prompts, PermissionEditor& editor);

  /// Replaces an older wait of the same device.
  Subscription ask(const std::string& client_id, const std::string& name, bool first_connection,
                   std::move_only_function<void(WaitEnd)> finish);

  std::vector<PendingApproval> list_pending() const { return waits_.list(); }
  /// False when the device isn't waiting; nothing is recorded then.
  bool respond_to_approval(const std::string& client_id, bool approved,
                           PermissionGrant grant = PermissionGrant::session);
  /// Bars the device, waiting or not. False when that can't be stored.
  bool deny_connection_always(const std::string& client_id);

 private:
  Context& context_;
  Prompts& prompts_;
  PermissionEditor& editor_;
  Waits<PendingApproval> waits_;
};

}  // namespace velnor::hub
