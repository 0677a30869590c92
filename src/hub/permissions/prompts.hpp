#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "base/clock.hpp"
#include "base/function_ref.hpp"
#include "base/guarded.hpp"
#include "base/json.hpp"
#include "hub/permissions/model.hpp"

namespace velnor::hub {

struct Context;

/// Who asks. For an agent's MCP session, `client_id` is the session's id.
struct Requester {
  std::string client_id;
  PrincipalRef principal;
  std::string name;
};

struct PendingPermission {
  std::string request_id;
  std::string client_id;
  Resource resource{};
  std::string resource_label;
  PrincipalKind principal_kind{};
  std::string principal_name;
  std::string requested_at;
  std::int64_t expires_at_ms = 0;
  std::uint32_t times_asked = 0;
  std::optional<std::string> detail;
  JSON_FIELDS(request_id, client_id, resource, resource_label, principal_kind, principal_name, requested_at,
              expires_at_ms, times_asked, (detail, or_null))
};

struct PendingPermissionRequest {
  PendingPermission view;
  PrincipalRef principal;
  Instant deadline;
};

struct PermissionResolved {
  std::string request_id;
  bool allowed = false;
  JSON_FIELDS(request_id, allowed)
};

/// What each client has asked the operator: the open prompts, the answers that hold for its session, and how often it
/// has asked. They share one lock, so that an answer can't outlive the session or the setting that it was given under.
/// `PermissionEditor` answers prompts.
class Prompts {
 public:
  explicit Prompts(Context& context) : context_(context) {}

  /// Does nothing while the same question is open or has an answer.
  void raise_permission_prompt(const Requester& requester, Resource resource, std::optional<std::string> detail);
  /// Oldest first. Like raising, it first ends the prompts that have been open for 300 s.
  std::vector<PendingPermission> list_pending_permissions();
  /// The same without ending any.
  std::vector<PendingPermission> open_prompts() const;
  std::optional<PendingPermissionRequest> find(const std::string& request_id) const;
  /// Turns an open prompt into a session answer. The caller announces it.
  std::optional<PendingPermissionRequest> settle(const std::string& request_id, bool allowed);

  std::optional<bool> session_decision(const std::string& client_id, Resource resource) const;
  /// Only if the answer is `allowed`.
  void forget_decision(const std::string& client_id, Resource resource, bool allowed);

  /// Returns the count with this ask.
  std::uint32_t count_ask(const std::string& client_id, Resource resource);
  void forget_ask(const std::string& client_id, Resource resource);

  /// Drops the answers and prompts that a change of these principals' permissions makes obsolete.
  void withdraw(const PrincipalScope& principals, Resource resource);
  /// Drops the answers and prompts of a client that has left. Its counts stay.
  void clear_session_permissions(const std::string& client_id);
  /// The same with the counts, for an id that will never return.
  void forget_agent_session_decisions(const std::string& session_id);

 private:
  using Key = std::pair<std::string, Resource>;
  struct Answer {
    PrincipalRef principal;
    bool allowed = false;
  };
  struct Ledger {
    std::vector<PendingPermissionRequest> prompts;  // Oldest first.
    std::map<Key, Answer> answers;
    std::map<Key, std::uint32_t> ask_counts;
  };

  void prune_permission_requests();
  void drop_where(FunctionRef<bool(const Key&, const PrincipalRef&)> concerned);
  void announce_dropped(const std::vector<std::string>& request_ids) const;

  Context& context_;
  Guarded<Ledger> ledger_;
};

}  // namespace velnor::hub
