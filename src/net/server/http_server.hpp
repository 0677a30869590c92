#pragma once

#include <functional>

#include "base/async/task_scope.hpp"
#include "net/server/listener.hpp"
#include "net/server/router.hpp"

namespace velnor::net {

/// Serves HTTP/1.1 and WebSocket handshakes without TLS, each connection on a strand of its own. A connection that is
/// slow to send a request or to take an answer is dropped.
///
/// Destroying the server closes its connections and waits for their handlers. WebSockets that were handed over live on.
class HttpServer {
 public:
  /// Asked for each connection before a byte is read or written; false drops it. It runs on the blocking pool.
  using Filter = std::function<bool(const Endpoint& local, const Endpoint& peer)>;

  static constexpr std::size_t kMaxBodyBytes = 2 << 20;
  static constexpr std::size_t kMaxMessageBytes = 64 << 20;

  HttpServer(Runtime& runtime, Listener listener, Router router, Filter filter = {});

  const Endpoint& address() const { return listener_.address(); }

 private:
  Task<> accept_all();
  Task<> serve(Accepted connection);

  Runtime& runtime_;
  const Listener listener_;
  const Router router_;
  const Filter filter_;
  TaskScope tasks_;
};

}  // namespace velnor::net
