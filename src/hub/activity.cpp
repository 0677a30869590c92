#include "hub/activity.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "hub/context.hpp"
#include "hub/devices/connections.hpp"
#include "hub/devices/devices.hpp"

namespace velnor::hub {
namespace {

void push_count(std::vector<std::string>& phrases, std::size_t count, std::string_view singular,
                std::string_view plural) {
  if (count > 0) phrases.push_back(fmt::format("{} {}", count, count == 1 ? singular : plural));
}

std::size_t count_commands(const std::vector<ActiveTerminal>& terminals) {
  const auto is_command = [](const ActiveTerminal& terminal) { return terminal.command.has_value(); };
  return static_cast<std::size_t>(std::ranges::count_if(terminals, is_command));
}

template <class Session>
std::vector<Session> owned_by(std::vector<Session> sessions, const std::string& oauth_client_id) {
  std::erase_if(sessions, [&](const Session& session) { return session.oauth_client_id != oauth_client_id; });
  return sessions;
}

}  // namespace

std::string Activity::summary() const {
  const std::size_t commands = count_commands(terminals);
  std::vector<std::string> phrases;
  if (recording) phrases.emplace_back(recording->paused ? "recording (paused)" : "recording");
  if (viewing) phrases.emplace_back("screen shared");
  push_count(phrases, ink.size(), "drawing on screen", "drawings on screen");
  if (ink.empty() && drawing) phrases.emplace_back("drawing");
  push_count(phrases, commands, "command", "commands");
  push_count(phrases, devices.size(), "device", "devices");
  push_count(phrases, agent_clients.size(), "agent client", "agent clients");
  push_count(phrases, agent_sessions.size(), "app", "apps");
  push_count(phrases, terminals.size() - commands, "shell", "shells");
  // To the operator, an agent that polls for captures watches them as much as one on a stream.
  push_count(phrases, watchers.size() + poll_sessions.size(), "watcher", "watchers");
  push_count(phrases, virtual_monitors.size(), "extra display", "extra displays");
  return phrases.empty() ? "no activity" : fmt::to_string(fmt::join(phrases, ", "));
}

Pulse Activity::pulse() const {
  if (recording) return Pulse::recording;
  if (drawing || viewing || count_commands(terminals) > 0) return Pulse::work;
  const bool deserted = devices.empty() && agent_clients.empty() && agent_sessions.empty() && watchers.empty() &&
                        poll_sessions.empty() && terminals.empty() && virtual_monitors.empty() && ink.empty();
  return deserted ? Pulse::idle : Pulse::presence;
}

Activity ActivityMonitor::snapshot() const {
  Activity activity;
  for (const TrustedDevice& device : devices_.list_devices()) {
    if (device.online) activity.devices.push_back({device.client_id, device.name, device.connected_via});
  }
  activity.agent_clients = launches_.list_agent_sessions();
  std::erase_if(activity.agent_clients, [](const AgentClientSession& client) { return !client.online; });
  activity.agent_sessions = sessions_.list_agent_sessions_of_apps();
  activity.terminals = context_.ports.terminals.list(&TerminalControl::terminal_census);
  activity.watchers = context_.ports.watchers.list(&WatcherRoster::watcher_list);
  activity.poll_sessions = context_.ports.watchers.list(&WatcherRoster::poll_session_list);
  activity.virtual_monitors = context_.ports.virtual_monitors.list(&VirtualMonitorControl::active);
  activity.viewing = connections_.viewed_display();
  if (const auto status = context_.ports.recording.call(&RecordingControl::recording_status).value_or(std::nullopt)) {
    activity.recording = ActiveRecording{status->source_id, status->paused, status->duration_secs};
  }
  activity.drawing = context_.ports.drawing.call(&DrawingActivity::is_drawing).value_or(false);
  activity.ink = context_.ports.drawing.list(&DrawingActivity::sources_showing_ink);
  return activity;
}

std::vector<AuthorizedApp> ActivityMonitor::list_oauth_clients() const {
  const auto records = context_.store.list_oauth_clients();
  if (!records) return {};
  const auto clients = launches_.list_agent_sessions();
  const auto sessions = sessions_.list_agent_sessions_of_apps();

  std::vector<AuthorizedApp> apps;
  for (const auto& record : *records) {
    if (record.revoked || !record.authorized_at) continue;
    const auto own_clients = owned_by(clients, record.client_id);
    apps.push_back({
        .client_id = record.client_id,
        .name = record.client_name,
        .authorized_at = *record.authorized_at,
        .last_used = record.last_used,
        .tool_calls = static_cast<std::uint64_t>(std::max<std::int64_t>(record.tool_calls, 0)),
        .active_client_sessions = own_clients.size(),
        .sessions = own_clients,
        .agent_sessions = owned_by(sessions, record.client_id),
    });
  }
  return apps;
}

}  // namespace velnor::hub
