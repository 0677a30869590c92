#pragma once

#include <list>
#include <vector>

#include "hub/devices/authenticator.hpp"
#include "protocol/broker.hpp"
#include "server/host.hpp"
#include "server/session/inbox.hpp"
#include "server/session/output.hpp"
#include "server/session/ticker.hpp"

namespace velnor::server {

class Feature;

/// How a client reached the host.
struct Route {
  /// The address that its LAN connection arrived on; empty for the relay.
  std::optional<std::string> local_ip;
  protocol::IceServers ice;
};

/// One client's session, as its features see it. Use it only from their constructors, handlers and hooks; other threads
/// come in through the `mailer`. Every handler may return either nothing or a `Task<>`.
class Session {
 public:
  using Channel = protocol::Channel;
  using Resource = protocol::Resource;

  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // What a feature hears of.

  /// Handles the client's messages of one type, once they have passed `guards.hpp`. A type has one handler.
  template <class Message, class F>
  void on(F handler) {
    handlers_[protocol::ClientMessage(Message{}).index()] = [handler](protocol::ClientMessage message) mutable {
      return run_handler<F&>(handler, std::get<Message>(std::move(message)));
    };
  }

  /// Handles what is sent on a channel while the client is admitted. The handler of bare notices takes nothing; any
  /// other takes a `std::optional<T>`, which is empty where the session fell behind and lost values.
  template <class T, class F>
  void watch(const Broadcast<T>& channel, F handler) {
    watch_in(Inbox::Lane::features, channel, std::move(handler));
  }

  /// Handles the ticks of a ticker, which is stopped until the feature starts it and lives as long as the session.
  template <class F>
  Ticker& every(Duration period, F handler) {
    Ticker& ticker = tickers_.emplace_back(hub().clock(), period, inbox_.waker());
    inbox_.add(Inbox::Lane::features, [&ticker, handler]() mutable -> std::optional<Task<>> {
      if (!ticker.take_tick()) return std::nullopt;
      return run_handler<F&>(handler);
    });
    return ticker;
  }

  const Mailer& mailer() const { return inbox_.mailer(); }

  /// For the feature that owns the peer, from its constructor.
  void attach(Media& media) { media_ = &media; }

  // What it may know.

  const Host& host() const { return host_; }
  const hub::Hub& hub() const { return host_.hub; }
  const Route& route() const { return route_; }
  bool is_relay() const { return !route_.local_ip; }
  /// Empty until the client is admitted.
  const std::optional<std::string>& client_id() const { return client_id_; }
  /// The source that the client selected and may still see.
  const std::optional<std::string>& viewed() const { return viewed_; }

  /// These say no until the client is admitted. See `hub::Permissions`.
  bool permits_quiet(Resource resource) const;
  bool permits_about(Resource resource, std::optional<std::string> detail = {}) const;
  bool ask_permission(Resource resource) const;

  // What it may do.

  /// Sends by a data channel if it can. It never waits, and a failure is the session's business.
  void send(const protocol::HostMessage& message, Channel channel = Channel::control);
  /// Sends by the transport, as the peer's own signalling must be.
  void send_signal(const protocol::HostMessage& message) { output_.send_signal(message); }
  Task<> send_sources();
  /// Sends the "…-state" message of a resource that has one.
  void send_state(Resource resource);

  /// A feature with much to send stops while this holds, and goes on from `when_clear`.
  bool congested(Channel channel) const { return output_.congested(*media_, channel); }
  /// Runs `handler` once, in a later turn in which the channel is not congested.
  template <class F>
  void when_clear(Channel channel, F handler) {
    held_back_.emplace_back(channel, run_handler(std::move(handler)));
  }

  /// Gives up the viewed source, which is gone or doesn't deliver, and tells the client why.
  Task<> lose_source(protocol::SourceErrorReason reason);

  /// Awaits a call that blocks. It is never cancelled, so it may refer to the feature; meanwhile the session handles
  /// nothing else.
  template <class F>
  auto offload(F function) const {
    return run_blocking(host_.runtime, std::move(function));
  }

 protected:
  Session(const Host& host, Route route, std::unique_ptr<Transport> transport);
  ~Session();

  template <class T, class F>
  void watch_in(Inbox::Lane lane, const Broadcast<T>& channel, F handler) {
    auto receiver = channel.subscribe(inbox_.waker());
    inbox_.add(lane, [this, handler, receiver = std::move(receiver)]() mutable -> std::optional<Task<>> {
      if (!client_id_) receiver.drain();
      auto item = client_id_ ? receiver.try_recv() : std::nullopt;
      if (!item) return std::nullopt;
      if constexpr (std::is_same_v<T, std::monostate>) {
        return run_handler<F&>(handler);
      } else {
        T* const value = std::get_if<T>(&*item);
        return run_handler<F&>(handler, value ? std::optional(std::move(*value)) : std::nullopt);
      }
    });
  }

  /// Calls a hook of every feature.
  template <class Hook, class... Args>
  Task<> tell(Hook hook, Args... args) {
    for (const auto& feature : features_) co_await std::invoke(hook, *feature, args...);
  }

  Task<> dispatch(protocol::ClientMessage message);
  Task<> set_viewed(std::optional<std::string> source_id);
  /// Drops the peer along with the viewed source.
  Task<> stop_viewing();
  std::optional<Task<>> take_cleared();

  using Handler = std::move_only_function<Task<>(protocol::ClientMessage)>;

  const Host& host_;
  const Route route_;
  Output output_;
  Inbox inbox_;
  std::list<Ticker> tickers_;
  std::array<Handler, std::variant_size_v<protocol::ClientMessage>> handlers_;
  std::list<std::pair<Channel, Task<>>> held_back_;
  /// A data channel doesn't say when it has drained.
  Ticker congestion_poll_;

  std::optional<hub::Connection> connection_;
  std::optional<std::string> client_id_;
  std::optional<std::string> viewed_;

  std::unique_ptr<Media> no_media_;
  Media* media_;
  std::vector<std::unique_ptr<Feature>> features_;
};

}  // namespace velnor::server
