#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "base/async/task.hpp"
#include "net/server/request.hpp"
#include "net/websocket.hpp"

namespace velnor::net {

/// Takes over a WebSocket once its handshake is done. It is called on `strand`, which is the socket's own.
using Upgrade = std::move_only_function<void(std::unique_ptr<WebSocket> socket, const Strand& strand)>;

/// An answer whose body is sent in chunks as they come, for a feed that stays open. `next` gives the next chunk, and
/// none at the end; it may wait as long as it likes, but a chunk that can't be delivered ends the answer.
struct Streamed {
  int status = 200;
  Headers headers = {};
  std::move_only_function<Task<std::optional<std::string>>()> next;
};

using Answer = std::variant<Response, Upgrade, Streamed>;

/// Finds a request's handler by its exact path and its method. Handlers run on their connections' strands, several at
/// once, and hand what blocks to the blocking pool.
class Router {
 public:
  using Handler = std::function<Task<Answer>(Request)>;

  /// Also serves HEAD, whose answer the server sends without its body. A handler that answers with an `Upgrade` makes
  /// the path a WebSocket's; a request that is no valid handshake is then refused.
  void get(std::string path, Handler handler) { routes_.push_back({"GET", std::move(path), std::move(handler)}); }
  void post(std::string path, Handler handler) { routes_.push_back({"POST", std::move(path), std::move(handler)}); }
  void del(std::string path, Handler handler) { routes_.push_back({"DELETE", std::move(path), std::move(handler)}); }

  /// For every other path. Without one they are answered 404.
  void fallback(Handler handler) { fallback_ = std::move(handler); }

  /// A known path with another method is answered 405.
  Task<Answer> answer(Request request) const;

 private:
  struct Route {
    std::string_view method;
    std::string path;
    Handler handler;
  };

  std::vector<Route> routes_;
  Handler fallback_;
};

/// A handler that runs on the blocking pool. A call in progress may outlive the server, so it must own what it uses.
Router::Handler blocking(Runtime& runtime, std::function<Response(const Request&)> handler);

}  // namespace velnor::net
