#pragma once

#include <optional>
#include <string>
#include <vector>

#include "hub/agents/launches.hpp"
#include "hub/agents/sessions.hpp"
#include "hub/ports.hpp"

namespace velnor::hub {

class Connections;
class Devices;

struct ActiveDevice {
  std::string client_id;
  std::string name;
  std::optional<ConnectionVia> connected_via;
  JSON_FIELDS(client_id, name, connected_via)
};

/// In rising order.
enum class Pulse { idle, presence, work, recording };
ENUM_NAMES(Pulse, "idle", "presence", "work", "recording")

/// What is going on right now.
struct Activity {
  std::vector<ActiveDevice> devices;
  std::vector<AgentClientSession> agent_clients;
  std::vector<AgentSessionInfo> agent_sessions;
  std::vector<WatcherInfo> watchers;
  std::vector<PollSessionInfo> poll_sessions;
  std::vector<ActiveTerminal> terminals;
  std::vector<ActiveMonitor> virtual_monitors;
  std::optional<std::string> viewing;
  std::optional<ActiveRecording> recording;
  bool drawing = false;
  /// The sources that show a drawing.
  std::vector<std::string> ink;
  JSON_FIELDS(devices, agent_clients, agent_sessions, watchers, poll_sessions, terminals, virtual_monitors,
              (viewing, or_null), (recording, or_null), drawing, ink)

  /// One line, such as "screen shared, 2 devices, 1 shell".
  std::string summary() const;
  Pulse pulse() const;
};

struct ActivityView {
  explicit ActivityView(Activity now)
      : activity(std::move(now)), summary(activity.summary()), pulse(activity.pulse()) {}

  Activity activity;
  std::string summary;
  Pulse pulse;
  JSON_FIELDS((activity, flatten), summary, pulse)
};

struct AuthorizedApp {
  std::string client_id;
  std::string name;
  std::string authorized_at;
  std::optional<std::string> last_used;
  std::uint64_t tool_calls = 0;
  std::size_t active_client_sessions = 0;
  std::vector<AgentClientSession> sessions;
  std::vector<AgentSessionInfo> agent_sessions;
  JSON_FIELDS(client_id, name, authorized_at, (last_used, or_null), tool_calls, active_client_sessions, sessions,
              agent_sessions)
};

/// Gathers what the components know into the operator's overviews. Each is read in turn, not all at one instant.
class ActivityMonitor {
 public:
  ActivityMonitor(Context& context, Connections& connections, Devices& devices, AgentLaunches& launches,
                  AgentSessions& sessions)
      : context_(context), connections_(connections), devices_(devices), launches_(launches), sessions_(sessions) {}

  Activity snapshot() const;
  /// The apps that the operator has approved and not revoked, newest first.
  std::vector<AuthorizedApp> list_oauth_clients() const;

 private:
  Context& context_;
  Connections& connections_;
  Devices& devices_;
  AgentLaunches& launches_;
  AgentSessions& sessions_;
};

}  // namespace velnor::hub
