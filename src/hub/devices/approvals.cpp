#include "hub/devices/approvals.hpp"

#include "base/logging.hpp"
#include "hub/context.hpp"
#include "hub/permissions/editor.hpp"
#include "hub/permissions/prompts.hpp"

namespace velnor::hub {
namespace {

constexpr logging::Logger kLog{"velnor::hub::auth"};
constexpr Duration kApprovalTimeout = 45s;

struct ApprovalResolved {
  std::string client_id;
  bool approved = false;
  JSON_FIELDS(client_id, approved)
};

}  // namespace

Approvals::Approvals(Context& context, Prompts& prompts, PermissionEditor& editor)
    : context_(context), prompts_(prompts), editor_(editor), waits_(context.clock, kApprovalTimeout) {}

Subscription Approvals::ask(const std::string& client_id, const std::string& name, bool first_connection,
                            std::move_only_function<void(WaitEnd)> finish) {
  const PendingApproval question{client_id, name, context_.now_text(), first_connection,
                                 prompts_.count_ask(client_id, Resource::connect)};
  const auto announce = [&] { context_.ask_operator("approval:requested", question); };
  return waits_.start(client_id, question, announce,
                      [this, client_id, finish = std::move(finish)](WaitEnd end) mutable {
                        const bool approved = end == WaitEnd::approved;
                        if (approved) prompts_.forget_ask(client_id, Resource::connect);
                        context_.events.emit("approval:resolved", ApprovalResolved{client_id, approved});
                        finish(end);
                      });
}

bool Approvals::respond_to_approval(const std::string& client_id, bool approved, PermissionGrant grant) {
  return waits_.answer(client_id, approved, [&](const PendingApproval&) {
    editor_.record_yes(PrincipalRef::device(client_id), Resource::connect, grant);
  });
}

bool Approvals::deny_connection_always(const std::string& client_id) {
  const auto barred =
      editor_.set_permission_setting(PrincipalRef::device(client_id), Resource::connect, PermissionSetting::deny);
  if (!kLog.warn_if_failed(barred, "could not bar a device")) return false;
  kLog.info("barring a device from connecting after repeated requests");
  prompts_.forget_ask(client_id, Resource::connect);
  respond_to_approval(client_id, false);
  return true;
}

}  // namespace velnor::hub
