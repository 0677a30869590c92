#include "hub/revocation.hpp"

#include "base/logging.hpp"
#include "hub/agents/requests.hpp"
#include "hub/agents/sessions.hpp"
#include "hub/context.hpp"
#include "hub/devices/approvals.hpp"
#include "hub/permissions/editor.hpp"
#include "hub/permissions/policy.hpp"
#include "hub/permissions/prompts.hpp"

namespace velnor::hub {
namespace {

constexpr logging::Logger kLog{"velnor::hub::auth"};

}  // namespace

bool Revocation::set_revoked(const std::string& client_id, bool revoked) {
  const auto stored = context_.store.set_revoked(client_id, revoked);
  if (!kLog.warn_if_failed(stored, "could not store whether a device is revoked") || !*stored) return false;
  if (revoked) {
    parts_.approvals.respond_to_approval(client_id, false);
    context_.channels.principal_revoked.send();
  }
  context_.events.emit("devices:changed");
  return true;
}

bool Revocation::revoke_oauth_client(const std::string& oauth_client_id) {
  const auto stored = context_.store.set_oauth_client_revoked(oauth_client_id, true);
  if (!kLog.warn_if_failed(stored, "could not revoke an app") || !*stored) return false;

  const auto agent = PrincipalRef::agent(oauth_client_id);
  if (parts_.policy.permission_setting(agent, Resource::connect) == PermissionSetting::allow) {
    kLog.warn_if_failed(parts_.editor.set_permission_setting(agent, Resource::connect, PermissionSetting::inherit),
                        "could not end a revoked app's standing permission to connect");
  }
  parts_.requests.cancel_requests_of(oauth_client_id);
  parts_.launches.remove_unused_launches(oauth_client_id);
  for (const std::string& session_id : parts_.sessions.remove_of_app(oauth_client_id)) {
    release_agent_session(session_id);
  }
  context_.channels.principal_revoked.send();
  context_.events.emit("oauth:changed");
  return true;
}

bool Revocation::revoke_agent_session(const std::string& client_id) {
  if (!parts_.launches.remove_agent_launch(client_id)) return false;
  context_.channels.principal_revoked.send();
  context_.events.emit("oauth:changed");
  return true;
}

bool Revocation::end_agent_session(const std::string& session_id) {
  if (!parts_.sessions.remove(session_id)) return false;
  release_agent_session(session_id);
  context_.events.emit("oauth:changed");
  return true;
}

std::size_t Revocation::reap_agent_sessions() {
  const auto reaped = parts_.sessions.remove_expired();
  for (const std::string& session_id : reaped) parts_.prompts.forget_agent_session_decisions(session_id);
  if (!reaped.empty()) context_.events.emit("oauth:changed");
  return reaped.size();
}

void Revocation::release_agent_session(const std::string& session_id) {
  parts_.prompts.forget_agent_session_decisions(session_id);
  context_.ports.terminals.call(&TerminalControl::close_terminals_for, session_id);
}

void Revocation::deny_all_pending() {
  const auto approvals = parts_.approvals.list_pending();
  const auto requests = parts_.requests.list_pending_agent_connections();
  const auto prompts = parts_.prompts.open_prompts();
  if (approvals.empty() && requests.empty() && prompts.empty()) return;
  kLog.info(
      "denying everything pending: the window with the prompt was closed connections={} agent_sessions={} "
      "capabilities={}",
      approvals.size(), requests.size(), prompts.size());

  // Closing a window is no verdict on the client, so it doesn't count towards "asked again and again".
  for (const auto& approval : approvals) {
    parts_.prompts.forget_ask(approval.client_id, Resource::connect);
    parts_.approvals.respond_to_approval(approval.client_id, false);
  }
  for (const auto& request : requests) parts_.requests.respond_to_agent_connection(request.request_id, false);
  for (const auto& prompt : prompts) {
    parts_.prompts.forget_ask(prompt.client_id, prompt.resource);
    parts_.editor.respond_permission(prompt.request_id, false);
  }
}

}  // namespace velnor::hub
