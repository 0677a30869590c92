#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hub/agents/launches.hpp"
#include "hub/permissions/model.hpp"
#include "hub/ports.hpp"
#include "hub/waits.hpp"

namespace velnor::hub {

class Grants;
class Identity;
class Network;
class OAuth;
class PermissionEditor;
class Permissions;

struct AgentConnectionOptions {
  /// In points.
  struct VirtualMonitor {
    std::optional<double> width = {};
    std::optional<double> height = {};
  };

  std::optional<std::string> source_id = {};
  std::optional<std::string> interface_id = {};
  std::optional<std::string> mode = {};
  std::optional<VirtualMonitor> virtual_monitor = {};
};

enum class AgentConnectError {
  not_authorized,
  source_not_shared,
  interface_not_enabled,
  no_interface,
  unsupported_mode,
  input_disabled,
  drawing_disabled,
  virtual_monitor_unavailable,
  source_and_virtual_monitor,
  virtual_monitor_size,
  virtual_monitor_failed,
  blocked,
  denied,
  timed_out,
  cancelled,
};

/// What the agent is told.
std::string_view message_of(AgentConnectError error);

/// Why the client may connect: a setting, the operator's answer to this request, or a timed grant.
enum class AgentAdmission { standing, approved, granted };
ENUM_NAMES(AgentAdmission, "standing", "approved", "granted")

struct AgentClientGrant {
  std::string client_id;
  std::string token;
  std::string interface_id;
  std::string url;
  std::optional<std::string> source_id;
  std::int64_t expires_at_ms = 0;
  AgentAdmission admission{};
  std::optional<AgentClientMode> mode;
};

using AgentConnectOutcome = Result<AgentClientGrant, AgentConnectError>;

struct PendingAgentConnection {
  std::string request_id;
  std::string oauth_client_id;
  std::string agent_name;
  std::string requested_at;
  std::int64_t expires_at_ms = 0;
  std::string interface_id;
  std::string interface_label;
  std::string interface_url;
  std::optional<std::string> source_id;
  std::optional<std::string> source_title;
  std::optional<AgentClientMode> mode;
  std::optional<AgentVirtualMonitorPreview> virtual_monitor;
  JSON_FIELDS(request_id, oauth_client_id, agent_name, requested_at, expires_at_ms, interface_id, interface_label,
              interface_url, source_id, source_title, mode, virtual_monitor)
};

/// Agents asking to have a web client opened for them.
class AgentRequests {
 public:
  struct Parts {
    const Identity& identity;
    const std::string& host_name;
    Network& network;
    OAuth& oauth;
    AgentLaunches& launches;
    Grants& grants;
    Permissions& permissions;
    PermissionEditor& editor;
  };

  AgentRequests(Context& context, Parts parts);

  /// What the app may ask for. Like a request, it may block while the VPN's tool is asked.
  json::Value list_client_connection_options(const std::string& oauth_client_id) const;

  /// Calls `done` once, on any thread, perhaps before returning. The operator, if asked, has 300 s. Ending the
  /// subscription withdraws the request without calling `done`.
  Subscription request_agent_client_connection(const std::string& oauth_client_id,
                                               const AgentConnectionOptions& options,
                                               std::move_only_function<void(AgentConnectOutcome)> done);
  /// The link for a browser. Its secret is in the fragment, which a browser sends to no server.
  std::string agent_launch_url(const AgentClientGrant& grant) const;

  std::vector<PendingAgentConnection> list_pending_agent_connections() const { return waits_.list(); }
  /// False when the request isn't waiting; nothing is recorded then.
  bool respond_to_agent_connection(const std::string& request_id, bool approve,
                                   PermissionGrant grant = PermissionGrant::session);
  /// Ends the app's waiting requests as `cancelled`.
  void cancel_requests_of(const std::string& oauth_client_id);

 private:
  template <class T>
  using Checked = Result<T, AgentConnectError>;

  struct MonitorPlan {
    MonitorSize size;
    AgentVirtualMonitorPreview preview;
  };
  /// A request that has passed its checks.
  struct Plan {
    LaunchPurpose purpose;
    NetworkInterface interface = {};
    std::optional<MonitorPlan> monitor = {};
  };

  Checked<Plan> check(const std::string& oauth_client_id, const AgentConnectionOptions& options) const;
  Checked<protocol::MediaSource> check_source(const std::string& source_id) const;
  Checked<MonitorPlan> check_monitor(const PrincipalRef& agent, AgentConnectionOptions::VirtualMonitor wish) const;
  Checked<NetworkInterface> resolve_agent_interface(const std::optional<std::string>& interface_id) const;
  Checked<AgentClientMode> check_mode(const PrincipalRef& agent, std::string_view name) const;
  bool is_mode_available(const PrincipalRef& agent, AgentClientMode mode) const;

  Subscription await_agent_decision(const Plan& plan, const Reply<AgentConnectOutcome>& reply);
  void launch(const Plan& plan, AgentAdmission admission, const Reply<AgentConnectOutcome>& reply);
  AgentConnectOutcome add_monitor(AgentClientGrant grant, const Plan& plan);

  Context& context_;
  Parts parts_;
  Waits<PendingAgentConnection> waits_;
};

}  // namespace velnor::hub
