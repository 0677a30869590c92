#include "hub/hub.hpp"

#include "hub/activity.hpp"
#include "hub/agents/oauth.hpp"
#include "hub/agents/requests.hpp"
#include "hub/context.hpp"
#include "hub/devices/approvals.hpp"
#include "hub/devices/authenticator.hpp"
#include "hub/devices/devices.hpp"
#include "hub/devices/pairing.hpp"
#include "hub/directory.hpp"
#include "hub/focus.hpp"
#include "hub/identity.hpp"
#include "hub/network/network.hpp"
#include "hub/permissions/capabilities.hpp"
#include "hub/permissions/editor.hpp"
#include "hub/permissions/grants.hpp"
#include "hub/permissions/permissions.hpp"
#include "hub/permissions/policy.hpp"
#include "hub/permissions/prompts.hpp"
#include "hub/permissions/views.hpp"
#include "hub/revocation.hpp"
#include "hub/settings/relay.hpp"
#include "hub/settings/settings.hpp"
#include "hub/settings/switches.hpp"
#include "hub/settings/table.hpp"

namespace velnor::hub {

/// Each component uses only those that stand before it.
struct Hub::Components {
  ~Components() { context.workers.join(); }

  const Identity identity;
  const std::string host_name;
  const std::uint16_t port;
  store::Store store;
  Context context;

  SettingsTable table{store};
  HostSwitches switches{context, table};
  Settings settings{context, table, switches};
  Relay relay{context, table, identity};
  Network network;

  Connections connections{context.events};
  Devices devices{context, connections};
  OAuth oauth{context};
  AgentLaunches launches{context, connections};
  AgentSessions sessions{context, oauth};
  Directory directory{connections, devices, oauth, launches, sessions};

  Capabilities capabilities{context};
  Policy policy{store};
  Grants grants{context};
  Prompts prompts{context};
  Permissions permissions{{capabilities, switches, directory, policy, grants, prompts}};
  PermissionEditor editor{context, policy, grants, prompts, permissions};
  PermissionViews views{directory, policy, grants, permissions};

  Pairing pairing{context, identity, host_name};
  Approvals approvals{context, prompts, editor};
  Authenticator authenticator{context, {connections, launches, oauth, permissions, prompts, approvals}};
  AgentRequests requests{context, {identity, host_name, network, oauth, launches, grants, permissions, editor}};
  Revocation revocation{context, {approvals, launches, requests, sessions, policy, prompts, editor}};
  ActivityMonitor activity{context, connections, devices, launches, sessions};
  FocusWatcher focus{context, switches};

  Components(Identity host, std::string name, std::uint16_t session_port, store::Store database, Clock& clock,
             std::unique_ptr<NetworkProbe> probe)
      : identity(std::move(host)),
        host_name(std::move(name)),
        port(session_port),
        store(std::move(database)),
        context(clock, store),
        network(context, table, port, std::move(probe)) {}
};

Hub::Hub(Identity identity, std::string host_name, std::uint16_t port, store::Store store, Clock& clock,
         std::unique_ptr<NetworkProbe> network)
    : parts_(std::make_shared<Components>(std::move(identity), std::move(host_name), port, std::move(store), clock,
                                          std::move(network))) {}

Hub::Hub(Identity identity, std::string host_name, std::uint16_t port, store::Store store, Clock& clock)
    : Hub(std::move(identity), std::move(host_name), port, std::move(store), clock, system_network()) {}

const Identity& Hub::identity() const { return parts_->identity; }
const std::string& Hub::host_name() const { return parts_->host_name; }
std::uint16_t Hub::port() const { return parts_->port; }
Clock& Hub::clock() const { return parts_->context.clock; }
Events& Hub::events() const { return parts_->context.events; }
Channels& Hub::channels() const { return parts_->context.channels; }
Ports& Hub::ports() const { return parts_->context.ports; }
SettingsTable& Hub::settings_table() const { return parts_->table; }
Settings& Hub::settings() const { return parts_->settings; }
HostSwitches& Hub::switches() const { return parts_->switches; }
Relay& Hub::relay() const { return parts_->relay; }
Network& Hub::network() const { return parts_->network; }
Connections& Hub::connections() const { return parts_->connections; }
Devices& Hub::devices() const { return parts_->devices; }
Pairing& Hub::pairing() const { return parts_->pairing; }
Approvals& Hub::approvals() const { return parts_->approvals; }
Authenticator& Hub::authenticator() const { return parts_->authenticator; }
OAuth& Hub::oauth() const { return parts_->oauth; }
AgentLaunches& Hub::agent_launches() const { return parts_->launches; }
AgentSessions& Hub::agent_sessions() const { return parts_->sessions; }
AgentRequests& Hub::agent_requests() const { return parts_->requests; }
Capabilities& Hub::capabilities() const { return parts_->capabilities; }
Grants& Hub::grants() const { return parts_->grants; }
Prompts& Hub::prompts() const { return parts_->prompts; }
Permissions& Hub::permissions() const { return parts_->permissions; }
PermissionEditor& Hub::permission_editor() const { return parts_->editor; }
PermissionViews& Hub::permission_views() const { return parts_->views; }
Directory& Hub::directory() const { return parts_->directory; }
Revocation& Hub::revocation() const { return parts_->revocation; }
ActivityMonitor& Hub::activity() const { return parts_->activity; }
FocusWatcher& Hub::focus() const { return parts_->focus; }

}  // namespace velnor::hub
