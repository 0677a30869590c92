#include "hub/permissions/prompts.hpp"

#include <algorithm>

#include "base/crypto.hpp"
#include "base/logging.hpp"
#include "hub/context.hpp"

namespace velnor::hub {
namespace {

constexpr logging::Logger kLog{"velnor::hub::permissions"};
constexpr std::chrono::seconds kPromptLifetime = 300s;

using Requests = std::vector<PendingPermissionRequest>;

auto find_request(auto& prompts, const std::string& request_id) {
  return std::ranges::find_if(prompts, [&](const auto& prompt) { return prompt.view.request_id == request_id; });
}

/// Removes the prompts that match, and gives their ids.
std::vector<std::string> remove_requests(Requests& prompts,
                                         FunctionRef<bool(const PendingPermissionRequest&)> matches) {
  std::vector<std::string> removed;
  for (const auto& prompt : prompts) {
    if (matches(prompt)) removed.push_back(prompt.view.request_id);
  }
  std::erase_if(prompts, matches);
  return removed;
}

}  // namespace

void Prompts::raise_permission_prompt(const Requester& requester, Resource resource,
                                      std::optional<std::string> detail) {
  prune_permission_requests();
  const Key key{requester.client_id, resource};
  PendingPermission view;
  {
    const auto ledger = ledger_.lock();
    const auto is_same = [&](const auto& open) { return Key(open.view.client_id, open.view.resource) == key; };
    if (ledger->answers.contains(key) || std::ranges::any_of(ledger->prompts, is_same)) return;
    view = {
        .request_id = crypto::uuid_v4(),
        .client_id = requester.client_id,
        .resource = resource,
        .resource_label = std::string(label_of(resource)),
        .principal_kind = requester.principal.kind,
        .principal_name = requester.name,
        .requested_at = context_.now_text(),
        .expires_at_ms = context_.expires_in_ms(kPromptLifetime),
        .times_asked = ++ledger->ask_counts[key],
        .detail = std::move(detail),
    };
    ledger->prompts.push_back({view, requester.principal, context_.clock.now() + kPromptLifetime});
  }
  kLog.info("asking the operator for permission resource={}", name_of(resource));
  context_.ask_operator("permission:requested", view);
}

std::vector<PendingPermission> Prompts::list_pending_permissions() {
  prune_permission_requests();
  return open_prompts();
}

std::vector<PendingPermission> Prompts::open_prompts() const {
  const auto ledger = ledger_.lock();
  std::vector<PendingPermission> views;
  for (const auto& prompt : ledger->prompts) views.push_back(prompt.view);
  return views;
}

std::optional<PendingPermissionRequest> Prompts::find(const std::string& request_id) const {
  const auto ledger = ledger_.lock();
  const auto found = find_request(ledger->prompts, request_id);
  return found == ledger->prompts.end() ? std::nullopt : std::optional(*found);
}

std::optional<PendingPermissionRequest> Prompts::settle(const std::string& request_id, bool allowed) {
  const auto ledger = ledger_.lock();
  const auto found = find_request(ledger->prompts, request_id);
  if (found == ledger->prompts.end()) return std::nullopt;
  PendingPermissionRequest prompt = std::move(*found);
  ledger->prompts.erase(found);
  ledger->answers[{prompt.view.client_id, prompt.view.resource}] = {prompt.principal, allowed};
  return prompt;
}

std::optional<bool> Prompts::session_decision(const std::string& client_id, Resource resource) const {
  const auto ledger = ledger_.lock();
  const auto found = ledger->answers.find({client_id, resource});
  return found == ledger->answers.end() ? std::nullopt : std::optional(found->second.allowed);
}

void Prompts::forget_decision(const std::string& client_id, Resource resource, bool allowed) {
  const auto ledger = ledger_.lock();
  const auto found = ledger->answers.find({client_id, resource});
  if (found != ledger->answers.end() && found->second.allowed == allowed) ledger->answers.erase(found);
}

std::uint32_t Prompts::count_ask(const std::string& client_id, Resource resource) {
  return ++ledger_.lock()->ask_counts[{client_id, resource}];
}

void Prompts::forget_ask(const std::string& client_id, Resource resource) {
  ledger_.lock()->ask_counts.erase({client_id, resource});
}

void Prompts::withdraw(const PrincipalScope& principals, Resource resource) {
  drop_where(
      [&](const Key& key, const PrincipalRef& who) { return key.second == resource && principals.contains(who); });
}

void Prompts::clear_session_permissions(const std::string& client_id) {
  drop_where([&](const Key& key, const PrincipalRef&) { return key.first == client_id; });
}

void Prompts::forget_agent_session_decisions(const std::string& session_id) {
  clear_session_permissions(session_id);
  std::erase_if(ledger_.lock()->ask_counts, [&](const auto& count) { return count.first.first == session_id; });
}

void Prompts::prune_permission_requests() {
  const Instant now = context_.clock.now();
  const auto expired =
      remove_requests(ledger_.lock()->prompts, [&](const auto& prompt) { return prompt.deadline <= now; });
  announce_dropped(expired);
  if (!expired.empty()) context_.channels.permissions_changed.send();
}

void Prompts::drop_where(FunctionRef<bool(const Key&, const PrincipalRef&)> concerned) {
  std::vector<std::string> dropped;
  {
    const auto ledger = ledger_.lock();
    std::erase_if(ledger->answers,
                  [&](const auto& answer) { return concerned(answer.first, answer.second.principal); });
    dropped = remove_requests(ledger->prompts, [&](const PendingPermissionRequest& prompt) {
      return concerned({prompt.view.client_id, prompt.view.resource}, prompt.principal);
    });
  }
  announce_dropped(dropped);
}

void Prompts::announce_dropped(const std::vector<std::string>& request_ids) const {
  for (const std::string& id : request_ids) context_.events.emit("permission:resolved", PermissionResolved{id, false});
}

}  // namespace velnor::hub
