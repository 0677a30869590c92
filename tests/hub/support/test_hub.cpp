#include "hub/support/test_hub.hpp"

#include "hub/agents/launches.hpp"
#include "hub/agents/oauth.hpp"
#include "hub/devices/approvals.hpp"
#include "hub/devices/pairing.hpp"
#include "hub/events.hpp"
#include "hub/identity.hpp"
#include "hub/network/network.hpp"
#include "hub/settings/switches.hpp"
#include "store/store.hpp"

namespace velnor::testing {
namespace {

hub::Hub open(const fs::path& data_dir, Clock& clock, std::uint16_t port, std::unique_ptr<hub::NetworkProbe> network) {
  return {must(hub::Identity::load_or_create(data_dir)),
          "Test Host",
          port,
          must(store::Store::open(data_dir / "store.sqlite", clock)),
          clock,
          std::move(network)};
}

}  // namespace

hub::Hub open_hub(const fs::path& data_dir, Clock& clock, std::uint16_t port) {
  return open(data_dir, clock, port, hub::system_network());
}

hub::Hub open_hub(const fs::path& data_dir, Clock& clock, std::unique_ptr<hub::NetworkProbe> network) {
  return open(data_dir, clock, kTestPort, std::move(network));
}

EventLog::EventLog(const hub::Hub& hub)
    : listening_(hub.events().listen([this](std::string_view name, std::string_view payload) {
        events_.lock()->push_back(fmt::format("{} {}", name, payload));
      })) {}

std::vector<std::string> EventLog::take_names() {
  auto names = take();
  for (std::string& event : names) event.resize(event.find(' '));
  return names;
}

void turn_every_switch_on(const hub::Hub& hub) {
  using hub::HostSwitches;
  for (const auto set :
       {&HostSwitches::set_input_enabled, &HostSwitches::set_terminal_enabled, &HostSwitches::set_drawing_enabled,
        &HostSwitches::set_foreground_enabled, &HostSwitches::set_camera_enabled, &HostSwitches::set_audio_enabled,
        &HostSwitches::set_virtual_monitor_enabled}) {
    must((hub.switches().*set)(true));
  }
}

hub::AuthRequest pair_device(const hub::Hub& hub, std::string_view name) {
  const auto grant = hub.pairing().pair(hub.pairing().issue_code().code, name);
  if (!grant) throw std::runtime_error(fmt::format("pairing was refused: {}", name_of(grant.error())));
  return {grant->client_id, grant->token, protocol::kProtocolVersion};
}

hub::Connection connect_client(const hub::Hub& hub, const hub::AuthRequest& client, hub::PermissionGrant grant) {
  std::optional<hub::AuthOutcome> outcome;
  const Subscription waiting = hub.authenticator().authenticate(
      client, [] {}, [&](hub::AuthOutcome result) { outcome.emplace(std::move(result)); });
  if (!outcome) hub.approvals().respond_to_approval(client.client_id, true, grant);
  if (!outcome.value()) throw std::runtime_error(fmt::format("the client was rejected: {}", name_of(outcome->error())));

  hub::Connection connection = **std::move(outcome);
  connection.mark_connected({hub::Transport::lan, "lo", "127.0.0.1", hub::InterfaceKind::loopback});
  return connection;
}

hub::AuthRequest trusted_device(const hub::Hub& hub, std::string_view name) {
  const auto device = pair_device(hub, name);
  connect_client(hub, device, hub::PermissionGrant::always);
  return device;
}

std::string authorize_app(const hub::Hub& hub, std::string_view name) {
  const std::string id = must(hub.oauth().register_oauth_client(name, {"http://127.0.0.1/callback"}));
  hub.oauth().mark_oauth_client_authorized(id);
  return id;
}

hub::AuthRequest launch_client(const hub::Hub& hub, const std::string& oauth_client_id) {
  const auto launch = hub.agent_launches().mint_agent_launch(
      {oauth_client_id, hub.oauth().oauth_client(oauth_client_id).value().client_name});
  return {launch.client_id, launch.token, protocol::kProtocolVersion};
}

}  // namespace velnor::testing
