#include "cloud/relay/connection.hpp"

#include <boost/asio/this_coro.hpp>

#include "base/logging.hpp"

namespace velnor::cloud {
namespace {

namespace broker = protocol::broker;

constexpr logging::Logger kLog{"velnor::broker"};

constexpr Duration kKeepalivePeriod = 30s;
constexpr Duration kReannounceWindow = 3s;
constexpr Duration kWriteLimit = 10s;
constexpr Duration kGoodbyeLimit = 2s;

}  // namespace

BrokerConnection::BrokerConnection(std::unique_ptr<net::WebSocket> socket, Switchboard& switchboard, Clock& clock,
                                   Owner& owner)
    : socket_(std::move(socket)), switchboard_(switchboard), clock_(clock), owner_(owner) {}

BrokerConnection::~BrokerConnection() { socket_->abort(); }

Task<Result<>> BrokerConnection::serve(const Broadcast<>& settings_changed) {
  const auto changes = settings_changed.subscribe(notifier(Notice::settings_changed));
  const Subscription news = switchboard_.on_news(notifier(Notice::session_news));
  // Settings may have changed, and sessions spoken, while there was no connection to hear of it.
  for (const Notice due : {Notice::settings_changed, Notice::keepalive_due, Notice::session_news}) events_.push(due);
  spawn(co_await asio::this_coro::executor, read_all(socket_, events_));

  while (true) {
    Event event = *co_await events_.pop();
    if (auto* end = std::get_if<Error>(&event)) co_return std::unexpected(std::move(*end));
    if (auto* text = std::get_if<std::string>(&event)) {
      co_await handle(std::move(*text));
      continue;
    }
    switch (std::get<Notice>(event)) {
      case Notice::session_news: CO_TRY(co_await forward_session_news()); break;
      case Notice::keepalive_due: CO_TRY(co_await keep_alive()); break;
      case Notice::prune_due: co_await prune(); break;
      case Notice::settings_changed:
        if (owner_.is_still_wanted()) break;
        co_await with_timeout(clock_, kGoodbyeLimit, socket_->close());
        co_return Result<>();
    }
  }
}

Task<> BrokerConnection::read_all(std::shared_ptr<net::WebSocket> socket, Mailbox<Event> events) {
  auto text = co_await socket->receive();
  for (; text && *text; text = co_await socket->receive()) events.push(std::move(**text));
  events.push(Error(text ? "broker closed the socket" : fmt::format("socket error: {}", text.error())));
}

std::function<void()> BrokerConnection::notifier(Notice notice) const {
  return [events = events_, notice] { events.push(notice); };
}

Task<> BrokerConnection::handle(std::string text) {
  if (text == "pong") co_return;
  auto envelope = json::read<protocol::BrokerToHost>(text);
  if (!envelope) {
    kLog.debug("undecodable broker envelope: {}", envelope.error());
  } else if (auto* signal = std::get_if<broker::Signal>(&*envelope)) {
    const bool known = switchboard_.deliver(signal->peer, std::move(signal->payload));
    if (!known) co_await send_envelope(broker::DropPeer{signal->peer});
  } else if (const auto* registered = std::get_if<broker::Registered>(&*envelope)) {
    on_registered(*registered);
  } else if (auto* joined = std::get_if<broker::PeerJoined>(&*envelope)) {
    on_peer_joined(std::move(*joined));
  } else if (const auto* left = std::get_if<broker::PeerLeft>(&*envelope)) {
    kLog.info("broker peer left peer={}", left->peer);
    switchboard_.close(left->peer);
  } else {
    kLog.warn("broker error: {}", std::get<broker::Error>(*envelope).code);
  }
}

void BrokerConnection::on_registered(const broker::Registered& registered) {
  stun_url_.reset();
  if (!registered.ice_servers.empty()) stun_url_ = registered.ice_servers.front();
  if (owner_.registered() && switchboard_.size() > 0) {
    unconfirmed_ = switchboard_.peers();
    prune_timer_ = clock_.call_after(kReannounceWindow, notifier(Notice::prune_due));
  }
  kLog.info("broker registration accepted");
}

void BrokerConnection::on_peer_joined(broker::PeerJoined joined) {
  unconfirmed_.erase(joined.peer);
  if (switchboard_.holds(joined.peer)) {
    kLog.info("broker re-announced a live peer; keeping session peer={}", joined.peer);
    return;
  }
  kLog.info("broker peer joined peer={} turn={}", joined.peer, joined.turn_servers.size());
  switchboard_.open(joined.peer, {.stun = stun_url_, .turn = std::move(joined.turn_servers)});
}

/// One envelope at a time, so that talkative sessions can't keep the other events waiting.
Task<Result<>> BrokerConnection::forward_session_news() {
  auto envelope = switchboard_.next_envelope();
  if (!envelope) co_return Result<>();
  events_.push(Notice::session_news);
  const bool is_signal = std::holds_alternative<broker::Signal>(*envelope);
  if (!co_await send_envelope(std::move(*envelope)) && is_signal) co_return fail("send failed");
  co_return Result<>();
}

Task<Result<>> BrokerConnection::keep_alive() {
  keepalive_timer_ = clock_.call_after(kKeepalivePeriod, notifier(Notice::keepalive_due));
  if (!co_await in_time(socket_->ping("ping"))) co_return fail("keepalive send failed");
  co_return Result<>();
}

Task<> BrokerConnection::prune() {
  for (const std::string& peer : std::exchange(unconfirmed_, {})) {
    if (!switchboard_.close(peer)) continue;
    kLog.info("pruning session the broker no longer holds after reconnect peer={}", peer);
    co_await send_envelope(broker::DropPeer{peer});
  }
}

Task<bool> BrokerConnection::send_envelope(protocol::HostToBroker envelope) {
  return in_time(socket_->send(json::write(envelope)));
}

Task<bool> BrokerConnection::in_time(Task<Result<>> write) {
  const auto written = co_await with_timeout(clock_, kWriteLimit, std::move(write));
  co_return written && *written;
}

}  // namespace velnor::cloud
