#include "hub/devices/authenticator.hpp"

#include <utility>

#include "base/logging.hpp"
#include "hub/agents/launches.hpp"
#include "hub/agents/oauth.hpp"
#include "hub/context.hpp"
#include "hub/devices/approvals.hpp"
#include "hub/permissions/permissions.hpp"
#include "hub/permissions/prompts.hpp"
#include "hub/tokens.hpp"

namespace velnor::hub {
namespace {

using protocol::AuthRejectReason;
using Rejected = std::unexpected<AuthRejectReason>;

constexpr logging::Logger kLog{"velnor::hub::auth"};

}  // namespace

Connection::Connection(Authenticator& gate, std::string client_id, PrincipalRef principal, std::string name)
    : gate_(&gate),
      client_id_(std::move(client_id)),
      principal_(std::move(principal)),
      name_(std::move(name)),
      id_(gate.parts_.connections.add(client_id_, principal_)) {}

Connection::Connection(Connection&& other) noexcept { *this = std::move(other); }

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this == &other) return *this;
  mark_disconnected();
  gate_ = std::exchange(other.gate_, nullptr);
  client_id_ = std::move(other.client_id_);
  principal_ = std::move(other.principal_);
  name_ = std::move(other.name_);
  id_ = other.id_;
  return *this;
}

void Connection::mark_connected(ConnectionVia via) {
  if (!gate_) return;
  gate_->parts_.connections.set_via(id_, std::move(via));
  gate_->context_.events.emit("devices:changed");
  if (principal_.kind == PrincipalKind::agent) gate_->context_.events.emit("oauth:changed");
}

void Connection::set_viewed_display(std::optional<std::string> source_id) {
  if (gate_) gate_->parts_.connections.set_viewed_display(id_, std::move(source_id));
}

bool Connection::mark_disconnected() { return gate_ && std::exchange(gate_, nullptr)->release(id_, client_id_); }

Subscription Authenticator::authenticate(const AuthRequest& request, FunctionRef<void()> on_pending,
                                         std::move_only_function<void(AuthOutcome)> done) {
  const Reply<AuthOutcome> reply(std::move(done));
  const auto at_once = [&](AuthOutcome outcome) {
    reply(std::move(outcome));
    return Subscription();
  };

  if (request.protocol_version != protocol::kProtocolVersion)
    return at_once(Rejected(AuthRejectReason::protocol_mismatch));
  if (const auto launch = parts_.launches.find(request.client_id)) {
    return at_once(try_admit_agent_launch(request, *launch));
  }
  const auto device = identify_device(request);
  if (!device) return at_once(Rejected(device.error()));

  const auto connect = parts_.permissions.resolve_connect(PrincipalRef::device(request.client_id));
  if (!is_obtainable(connect)) return at_once(Rejected(AuthRejectReason::connect_denied));
  if (connect == EffectivePermission::allowed && !device->first_connection) {
    return at_once(admit_device(request.client_id, device->name));
  }

  on_pending();
  return reply.subscription(
      parts_.approvals.ask(request.client_id, device->name, device->first_connection,
                           [this, request, reply](WaitEnd end) { reply(conclude_approval(request, end)); }));
}

AuthOutcome Authenticator::try_admit_agent_launch(const AuthRequest& request, const AgentLaunch& launch) {
  if (!token_matches(request.token, launch.token_hash) || launch.started_at)
    return Rejected(AuthRejectReason::bad_token);

  const auto spent = [&](AuthRejectReason reason) {
    parts_.launches.remove_agent_launch(request.client_id);
    return Rejected(reason);
  };
  const auto agent = PrincipalRef::agent(launch.purpose.oauth_client_id);
  if (context_.clock.now() >= launch.deadline) return spent(AuthRejectReason::bad_token);
  if (!parts_.oauth.authorized_client(agent.id)) return spent(AuthRejectReason::revoked);
  if (!is_obtainable(parts_.permissions.resolve_connect(agent))) return spent(AuthRejectReason::connect_denied);

  if (!parts_.launches.mark_admitted(request.client_id)) return Rejected(AuthRejectReason::bad_token);
  return Connection(*this, request.client_id, agent, launch.purpose.agent_name);
}

Result<Authenticator::KnownDevice, AuthRejectReason> Authenticator::identify_device(const AuthRequest& request) const {
  const auto found = context_.store.get_device(request.client_id);
  if (!kLog.warn_if_failed(found, "could not look a device up") || !*found) {
    return Rejected(AuthRejectReason::unknown_client);
  }
  const store::DeviceRecord& device = **found;
  if (device.revoked) return Rejected(AuthRejectReason::revoked);
  if (!token_matches(request.token, device.cred_hash)) return Rejected(AuthRejectReason::bad_token);
  return KnownDevice{device.name, !device.last_seen};
}

AuthOutcome Authenticator::conclude_approval(const AuthRequest& request, WaitEnd end) {
  if (end == WaitEnd::denied) return Rejected(AuthRejectReason::approval_denied);
  if (end != WaitEnd::approved) return Rejected(AuthRejectReason::approval_timeout);
  // The device may have been revoked as the wait began, or barred while it lasted. Neither ends the wait.
  KnownDevice device = TRY(identify_device(request));
  if (parts_.permissions.connect_barred(request.client_id)) return Rejected(AuthRejectReason::connect_denied);
  return admit_device(request.client_id, std::move(device.name));
}

Connection Authenticator::admit_device(const std::string& client_id, std::string name) {
  kLog.warn_if_failed(context_.store.touch_device(client_id), "could not note when a device was last seen");
  return {*this, client_id, PrincipalRef::device(client_id), std::move(name)};
}

bool Authenticator::release(ConnectionId id, const std::string& client_id) {
  const bool was_last = parts_.connections.remove(id);
  if (was_last) {
    parts_.prompts.clear_session_permissions(client_id);
    if (parts_.launches.remove_agent_launch(client_id)) context_.events.emit("oauth:changed");
  }
  context_.events.emit("devices:changed");
  return was_last;
}

}  // namespace velnor::hub
