#include "hub/agents/sessions.hpp"

#include <algorithm>

#include "base/crypto.hpp"
#include "hub/agents/oauth.hpp"
#include "hub/context.hpp"

namespace velnor::hub {
namespace {

constexpr Duration kIdleLimit = 1h;
constexpr Duration kAgeLimit = 24h;

}  // namespace

bool AgentSessions::AgentSession::is_expired(Instant now) const {
  return now - last_active >= kIdleLimit || now - started >= kAgeLimit;
}

std::string AgentSessions::open_agent_session(const std::string& oauth_client_id) {
  const auto app = oauth_.oauth_client(oauth_client_id);
  const Instant now = context_.clock.now();
  const std::string now_text = context_.now_text();
  const AgentSessionInfo view{"mcp_" + crypto::uuid_v4(), oauth_client_id, app ? app->client_name : "Unknown app",
                              now_text, now_text};
  sessions_.lock()->emplace(view.session_id, AgentSession{view, now, now});
  context_.events.emit("oauth:changed");
  return view.session_id;
}

bool AgentSessions::touch_agent_session(const std::string& session_id, const std::string& oauth_client_id) {
  const Instant now = context_.clock.now();
  const auto sessions = sessions_.lock();
  const auto found = sessions->find(session_id);
  if (found == sessions->end()) return false;
  AgentSession& session = found->second;
  if (session.view.oauth_client_id != oauth_client_id || session.is_expired(now)) return false;
  session.last_active = now;
  session.view.last_active_at = context_.now_text();
  return true;
}

std::optional<std::string> AgentSessions::agent_session_owner(const std::string& session_id) const {
  const auto sessions = sessions_.lock();
  const auto found = sessions->find(session_id);
  return found == sessions->end() ? std::nullopt : std::optional(found->second.view.oauth_client_id);
}

std::vector<AgentSessionInfo> AgentSessions::list_agent_sessions_of_apps() const {
  std::vector<AgentSessionInfo> views;
  for (const auto& [id, session] : sessions_.copy()) views.push_back(session.view);
  std::ranges::stable_sort(views, {}, &AgentSessionInfo::started_at);
  return views;
}

bool AgentSessions::remove(const std::string& session_id) { return sessions_.lock()->erase(session_id) > 0; }

std::vector<std::string> AgentSessions::remove_of_app(const std::string& oauth_client_id) {
  return remove_where([&](const AgentSession& session) { return session.view.oauth_client_id == oauth_client_id; });
}

std::vector<std::string> AgentSessions::remove_expired() {
  const Instant now = context_.clock.now();
  return remove_where([&](const AgentSession& session) { return session.is_expired(now); });
}

std::vector<std::string> AgentSessions::remove_where(FunctionRef<bool(const AgentSession&)> ends) {
  const auto sessions = sessions_.lock();
  std::vector<std::string> removed;
  for (const auto& [id, session] : *sessions) {
    if (ends(session)) removed.push_back(id);
  }
  for (const std::string& id : removed) sessions->erase(id);
  return removed;
}

}  // namespace velnor::hub
