#pragma once

#include <array>
#include <deque>
#include <functional>
#include <list>
#include <optional>

#include "base/async/task.hpp"
#include "base/broadcast.hpp"
#include "protocol/client_messages.hpp"

namespace velnor::server {

/// Runs a handler that returns either nothing or a `Task<>`. With a reference for `F`, the handler is only borrowed.
template <class F, class... Args>
Task<> run_handler(F handler, Args... args) {
  if constexpr (std::is_void_v<std::invoke_result_t<F&, Args...>>) {
    handler(std::move(args)...);
  } else {
    co_await handler(std::move(args)...);
  }
  co_return;
}

/// Reaches a session from any thread. Copies are cheap, and may outlive the session: what they send is then dropped.
class Mailer {
 public:
  /// Has the session run `handler` in a turn of its own, after those posted before it. Nothing bounds this queue: a
  /// source that can outrun the session posts again only once its last handler has run.
  template <class F>
  void post(F handler) const {
    post_turn(run_handler(std::move(handler)));
  }

  /// A message from a data channel. It is guarded and handled exactly like one from the transport.
  void deliver(protocol::ClientMessage message) const;

 private:
  friend class Inbox;
  struct Queues;

  Mailer();
  void post_turn(Task<> turn) const;

  std::shared_ptr<Guarded<Queues>> queues_;
  Notify arrived_;
};

/// The one mailbox of a session: all that can give it something to do, in the order in which it is attended to.
class Inbox {
 public:
  /// A lane is read only while those before it are empty. Within one the first inlet wins, but features take turns.
  enum class Lane { withdrawals, client, host_state, features };

  /// Gives the work that is waiting, if any. Whoever makes work wait calls the `waker`.
  using Inlet = std::move_only_function<std::optional<Task<>>()>;

  Inbox();
  Inbox(const Inbox&) = delete;
  Inbox& operator=(const Inbox&) = delete;
  ~Inbox();

  void add(Lane lane, Inlet inlet);
  std::optional<Task<>> take();
  std::optional<Task<>> take(Lane lane);

  /// Ends when a waker has been called since the last wait.
  Task<> wait() const { return mailer_.arrived_.wait(); }
  std::function<void()> waker() const;

  const Mailer& mailer() const { return mailer_; }
  std::optional<protocol::ClientMessage> take_delivered();
  /// Whether the data channels delivered more than a session that is merely busy falls behind by.
  bool flooded() const;

 private:
  Mailer mailer_;
  std::array<std::list<Inlet>, 4> lanes_;
};

}  // namespace velnor::server
