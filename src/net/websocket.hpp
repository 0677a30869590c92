#pragma once

#include <optional>
#include <string>

#include "base/async/task.hpp"
#include "base/result.hpp"

namespace velnor::net {

/// An open WebSocket of either role, plain or over TLS, that carries text.
///
/// It belongs to the strand that uses it, and may move to another while nothing
/// is pending. One `receive` and one of `send`, `ping` and `close` may be pending
/// together. Cancelling an operation breaks the connection; destroying the socket
/// drops it.
class WebSocket {
 public:
  virtual ~WebSocket() = default;

  /// The next text message, or none once the peer has closed or the stream has
  /// ended. Binary messages are skipped and pings answered along the way.
  virtual Task<Result<std::optional<std::string>>> receive() = 0;

  /// Ends when the system has taken the whole message: never, if the peer doesn't read.
  virtual Task<Result<>> send(std::string text) = 0;
  virtual Task<Result<>> ping(std::string payload) = 0;

  /// Says goodbye without a status code and waits for the peer's, so give it a time limit.
  virtual Task<> close() = 0;

  /// Drops the connection now, which fails whatever is pending.
  virtual void abort() = 0;
};

}  // namespace velnor::net
