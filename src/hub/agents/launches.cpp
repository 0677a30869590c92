#include "hub/agents/launches.hpp"

#include <algorithm>

#include "hub/context.hpp"
#include "hub/devices/connections.hpp"
#include "hub/tokens.hpp"

namespace velnor::hub {
namespace {

constexpr std::chrono::seconds kLaunchLifetime = 300s;

}  // namespace

MintedLaunch AgentLaunches::mint_agent_launch(LaunchPurpose purpose) {
  const std::string client_id = crypto::uuid_v4();
  const MintedToken secret = mint_token();
  Entry entry{
      .launch = {std::move(purpose), secret.hash, context_.clock.now() + kLaunchLifetime},
      // Destroying a virtual monitor blocks, which a timer must not.
      .expiry = context_.clock.call_after(kLaunchLifetime,
                                          [this] { context_.workers.post([this] { prune_expired_launches(); }); }),
  };
  launches_.lock()->emplace(client_id, std::move(entry));
  return {client_id, secret.token, context_.expires_in_ms(kLaunchLifetime)};
}

std::optional<AgentLaunch> AgentLaunches::find(const std::string& client_id) const {
  const auto launches = launches_.lock();
  const auto found = launches->find(client_id);
  return found == launches->end() ? std::nullopt : std::optional(found->second.launch);
}

std::optional<std::string> AgentLaunches::agent_launch_owner(const std::string& client_id) const {
  return find(client_id).transform([](const AgentLaunch& launch) { return launch.purpose.oauth_client_id; });
}

std::vector<AgentClientSession> AgentLaunches::list_agent_sessions() const {
  std::vector<AgentClientSession> sessions;
  {
    const auto launches = launches_.lock();
    for (const auto& [client_id, entry] : *launches) {
      if (!entry.launch.started_at) continue;
      const LaunchPurpose& purpose = entry.launch.purpose;
      sessions.push_back({
          .client_id = client_id,
          .oauth_client_id = purpose.oauth_client_id,
          .agent_name = purpose.agent_name,
          .started_at = *entry.launch.started_at,
          .source_id = purpose.source_id,
          .source_title = purpose.source_title,
          .mode = purpose.mode,
      });
    }
  }
  for (AgentClientSession& session : sessions) {
    session.connected_via = connections_.connected_via(session.client_id);
    session.online = session.connected_via.has_value();
  }
  std::ranges::stable_sort(sessions, {}, &AgentClientSession::started_at);
  return sessions;
}

bool AgentLaunches::mark_admitted(const std::string& client_id) {
  const auto launches = launches_.lock();
  const auto found = launches->find(client_id);
  if (found == launches->end() || found->second.launch.started_at) return false;
  found->second.launch.started_at = context_.now_text();
  return true;
}

bool AgentLaunches::set_agent_launch_source(const std::string& client_id, std::string source_id,
                                            std::string source_title) {
  const auto launches = launches_.lock();
  const auto found = launches->find(client_id);
  if (found == launches->end()) return false;
  found->second.launch.purpose.source_id = std::move(source_id);
  found->second.launch.purpose.source_title = std::move(source_title);
  return true;
}

bool AgentLaunches::remove_agent_launch(const std::string& client_id) {
  return remove_where([&](const std::string& id, const AgentLaunch&) { return id == client_id; });
}

void AgentLaunches::remove_unused_launches(const std::string& oauth_client_id) {
  remove_where([&](const std::string&, const AgentLaunch& launch) {
    return !launch.started_at && launch.purpose.oauth_client_id == oauth_client_id;
  });
}

void AgentLaunches::prune_expired_launches() {
  const Instant now = context_.clock.now();
  remove_where(
      [&](const std::string&, const AgentLaunch& launch) { return !launch.started_at && now >= launch.deadline; });
}

bool AgentLaunches::remove_where(FunctionRef<bool(const std::string&, const AgentLaunch&)> ends) {
  std::map<std::string, Entry> removed;
  {
    const auto launches = launches_.lock();
    for (auto next = launches->begin(); next != launches->end();) {
      const auto current = next++;
      if (ends(current->first, current->second.launch)) removed.insert(launches->extract(current));
    }
  }
  for (const auto& [client_id, entry] : removed) {
    context_.ports.virtual_monitors.call(&VirtualMonitorControl::destroy_for, client_id);
  }
  return !removed.empty();
}

}  // namespace velnor::hub
