#include "server/features/admission.hpp"

#include "hub/channels.hpp"
#include "hub/devices/pairing.hpp"
#include "hub/directory.hpp"
#include "hub/identity.hpp"
#include "hub/permissions/permissions.hpp"
#include "hub/settings/relay.hpp"
#include "server/features/host_state.hpp"
#include "server/log.hpp"

namespace velnor::server {

using namespace protocol::client;
using namespace protocol::host;
using protocol::AuthStatus;

constexpr Duration kRefusalTime = 1s;

Admission::Admission(SessionActor& session) : session_(session), hub_(session.hub()) {
  session.on<Ping>([this](Ping ping) { session_.send(Pong{std::move(ping.id), ping.ts}); });
  session.on<PairRequest>([this](PairRequest request) { return pair(std::move(request)); });
  session.on<VerifyHost>([this](const VerifyHost& request) { prove_host(request.nonce); });
  session.on<Auth>([this](Auth auth) { return authenticate(std::move(auth)); });
  session.on<RequestPermission>([this](RequestPermission request) { request_permission(request.resource); });
  session.on_withdrawal(hub_.channels().principal_revoked, [this] { end_if_revoked(); });
  session.on_withdrawal(hub_.channels().permissions_changed, [this] { end_if_barred(); });
}

Task<> Admission::pair(PairRequest request) {
  const auto grant = co_await session_.offload([&] { return hub_.pairing().pair(request.code, request.name); });
  session_.send(grant ? PairResult{.grant = *grant} : PairResult{.reason = grant.error()});
}

void Admission::prove_host(const std::string& nonce) {
  const auto fingerprint = session_.media().local_fingerprint();
  if (!fingerprint) return kServerLog.debug("verify-host with no live peer; ignoring");
  session_.send(HostProof{hub_.identity().host_id(), hub_.host_name(), *fingerprint,
                          hub_.relay().sign_host_proof(nonce, *fingerprint)});
}

Task<> Admission::authenticate(Auth auth) {
  const bool repeated = session_.client_id() == auth.client_id;
  if (!repeated) co_await session_.release_client();

  auto outcome = co_await decide({std::move(auth.client_id), std::move(auth.token), auth.protocol_version});
  if (!outcome) co_return;
  if (!*outcome) co_return co_await refuse(outcome->error());

  session_.send(AuthResult{.status = AuthStatus::admitted, .name = (*outcome)->name()});
  co_await session_.admit(**std::move(outcome));
  co_await send_state_burst(session_);
  session_.offer_resume_token();
  if (!repeated) co_await session_.tell(&Feature::admitted);
}

Task<std::optional<hub::AuthOutcome>> Admission::decide(hub::AuthRequest request) {
  Guarded<std::optional<hub::AuthOutcome>> outcome;
  const Subscription question = hub_.authenticator().authenticate(
      request, [this] { session_.send(AuthResult{.status = AuthStatus::pending}); },
      [&outcome, wake = session_.waker()](hub::AuthOutcome decided) {
        outcome.lock()->emplace(std::move(decided));
        wake();
      });
  const auto answered = [&] { return outcome.lock()->has_value(); };
  if (!co_await session_.wait_for(answered)) co_return std::nullopt;
  co_return outcome.exchange(std::nullopt);
}

Task<> Admission::refuse(protocol::AuthRejectReason reason) {
  co_await session_.release_client();
  session_.send(AuthResult{.status = AuthStatus::rejected, .reason = reason});

  // A peer loses what it has not sent when it is dropped, and doesn't tell when a message has arrived.
  if (session_.is_relay()) {
    const Instant deadline = hub_.clock().now() + kRefusalTime;
    const Subscription timer = hub_.clock().call_after(kRefusalTime, session_.waker());
    const auto passed = [&] { return hub_.clock().now() >= deadline; };
    co_await session_.wait_for(passed);
  }
  session_.end();
}

void Admission::request_permission(protocol::Resource resource) {
  if (resource == protocol::Resource::connect) return;
  const bool allowed = session_.ask_permission(resource);
  kServerLog.debug("client asked for a permission up front resource={} allowed={}", name_of(resource), allowed);
}

void Admission::end_if_revoked() {
  if (!hub_.directory().is_session_principal_revoked(*session_.client_id())) return;
  kServerLog.debug("closing session: principal was revoked client_id={}", *session_.client_id());
  session_.end();
}

void Admission::end_if_barred() {
  if (!hub_.permissions().connect_barred(*session_.client_id())) return;
  kServerLog.debug("closing session: principal may no longer connect client_id={}", *session_.client_id());
  session_.end();
}

}  // namespace velnor::server
