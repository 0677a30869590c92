#include "server/session/actor.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/crypto.hpp"
#include "capture/sources.hpp"
#include "hub/channels.hpp"
#include "hub/identity.hpp"
#include "hub/network/network.hpp"
#include "hub/permissions/permissions.hpp"
#include "server/features/admission.hpp"
#include "server/features/host_state.hpp"
#include "server/features/viewing.hpp"
#include "server/log.hpp"

namespace velnor::server {
namespace {

constexpr std::size_t kResumeTokenLength = 22;
constexpr Duration kResumeGrace = 8s;
/// A session that always has work lets the others have the thread this often.
constexpr int kTurnsInARow = 32;

}  // namespace

SessionActor::SessionActor(const SharedState& shared, Route route, std::unique_ptr<Transport> transport)
    : Session(shared.host, std::move(route), std::move(transport)),
      shared_(shared),
      resume_token_(is_relay() ? std::nullopt : std::optional(crypto::random_alphanumeric(kResumeTokenLength))),
      interfaces_changed_(hub().channels().interfaces_changed.subscribe(waker())),
      wake_on_closing_(shared.closing, waker()) {
  output_.transport().set_waker(waker());
  inbox_.add(Inbox::Lane::withdrawals, [this] { return take_interface_change(); });
  inbox_.add(Inbox::Lane::client, [this] { return take_client_message(); });

  features_.push_back(std::make_unique<Admission>(*this));
  features_.push_back(std::make_unique<HostState>(*this));
  features_.push_back(std::make_unique<Viewing>(*this));
  for (const FeatureFactory& make : shared.features) features_.push_back(make(*this));
}

SessionActor::~SessionActor() {
  if (resume_token_) shared_.parked.unregister_resume(*resume_token_);
  media_ = no_media_.get();
  while (!features_.empty()) features_.pop_back();
}

Task<> SessionActor::run() {
  try {
    if (!is_relay()) send_signal(protocol::host::Welcome{hub().identity().host_id(), hub().host_name()});
    co_await media_->ensure_lobby_peer();
    co_await serve();
  } catch (const std::exception& exception) {
    kServerLog.error("a session failed: {}", exception.what());
  }
  co_await stop_viewing();
  co_await release_client();
}

Task<> SessionActor::serve() {
  int turns = 0;
  while (!is_ending()) {
    if (client_id_ && media_->epoch() && media_->epoch() != announced_epoch_) {
      announced_epoch_ = media_->epoch();
      co_await tell(&Feature::peer_started);
    } else if (auto turn = inbox_.take()) {
      co_await std::move(*turn);
      if (++turns % kTurnsInARow == 0) co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    } else {
      turns = 0;
      co_await inbox_.wait();
    }
  }
}

bool SessionActor::is_ending() const {
  return ending_ || output_.failed() || inbox_.flooded() || shared_.closing.stop_requested();
}

Task<bool> SessionActor::wait_for(FunctionRef<bool()> done) {
  while (!is_ending()) {
    if (auto turn = inbox_.take(Inbox::Lane::withdrawals)) {
      co_await std::move(*turn);
    } else if (done()) {
      co_return true;
    } else {
      co_await inbox_.wait();
    }
  }
  co_return false;
}

std::optional<Task<>> SessionActor::take_client_message() {
  if (auto text = output_.transport().try_receive()) return handle_text(*std::move(text));
  if (output_.transport().ended()) return park();
  if (auto message = inbox_.take_delivered()) return dispatch(*std::move(message));
  return std::nullopt;
}

Task<> SessionActor::handle_text(std::string text) {
  if (auto message = protocol::read_client_message(text)) {
    co_await dispatch(*std::move(message));
  } else {
    kServerLog.debug("ignoring unrecognized client message");
  }
}

std::optional<Task<>> SessionActor::take_interface_change() {
  if (!interfaces_changed_.drain() || is_relay()) return std::nullopt;
  return check_interface();
}

Task<> SessionActor::check_interface() {
  if (co_await offload([this] { return hub().network().is_interface_allowed(*route_.local_ip); })) co_return;
  kServerLog.debug("closing session: its interface was disabled local_ip={}", *route_.local_ip);
  send_signal(protocol::host::NetworkDisallowed{});
  end();
}

bool SessionActor::may_stream_on() const {
  if (hub().permissions().connect_barred(*client_id_)) return false;
  return !viewed_ || host().sources.is_source_allowed_for_client(client_id_, *viewed_);
}

/// A client that is streaming has a moment to come back on a new socket, while its peer runs on. Any revocation or
/// change of an interface cuts that short, as does losing the right to connect or to see what it views.
Task<> SessionActor::park() {
  if (!resume_token_ || !client_id_ || !media_->epoch()) co_return end();

  auto revoked = hub().channels().principal_revoked.subscribe(waker());
  auto permissions = hub().channels().permissions_changed.subscribe(waker());
  auto sources = hub().channels().sources_changed.subscribe(waker());
  while (auto earlier = inbox_.take(Inbox::Lane::withdrawals)) co_await std::move(*earlier);
  co_await tell(&Feature::parked);

  const Instant deadline = hub().clock().now() + kResumeGrace;
  const Subscription timer = hub().clock().call_after(kResumeGrace, waker());
  shared_.parked.register_resume(*resume_token_, waker());
  kServerLog.info("LAN session parked; awaiting a resume reconnect within grace");

  bool cut_short = false;
  while (true) {
    const bool permissions_changed = permissions.drain();
    const bool withdrawn = (sources.drain() || permissions_changed) && !may_stream_on();
    cut_short = withdrawn || is_ending() || revoked.drain() || interfaces_changed_.drain();
    if (cut_short || shared_.parked.has_arrived(*resume_token_) || hub().clock().now() >= deadline) break;
    co_await inbox_.wait();
  }

  auto transport = shared_.parked.unregister_resume(*resume_token_);
  if (cut_short || !transport) {
    kServerLog.info("LAN resume grace expired; tearing the session down");
    co_return end();
  }
  transport->set_waker(waker());
  output_.replace_transport(std::move(transport));
  send_signal(protocol::host::Resumed{});
  kServerLog.info("LAN session resumed on a reconnected socket");
}

Task<> SessionActor::admit(hub::Connection connection) {
  auto via = co_await offload([this] { return hub().network().connection_via(route_.local_ip); });
  if (!connection_) connection_.emplace(std::move(connection));
  connection_->mark_connected(std::move(via));
  client_id_ = connection_->client_id();
}

void SessionActor::offer_resume_token() {
  if (resume_token_ && !std::exchange(resume_token_sent_, true)) send(protocol::host::ResumeToken{*resume_token_});
}

Task<> SessionActor::release_client() {
  if (!client_id_) co_return;
  if (viewed_) {
    co_await stop_viewing();
    co_await media_->ensure_lobby_peer();
  }
  const bool last_session = connection_->mark_disconnected();
  host().sources.clear_annotated_source();
  connection_.reset();
  announced_epoch_.reset();
  co_await tell(&Feature::release, *std::exchange(client_id_, std::nullopt), last_session);
}

}  // namespace velnor::server
