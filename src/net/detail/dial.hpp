#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <variant>

#include "base/async/task.hpp"
#include "net/http.hpp"
#include "net/url.hpp"

/// What the HTTP client and the WebSocket client share.
namespace velnor::net::detail {

using TlsStream = boost::beast::ssl_stream<asio::ip::tcp::socket>;
using Connection = std::variant<asio::ip::tcp::socket, TlsStream>;

/// Connects to the URL's host, with verified TLS if its scheme asks for that.
Task<Result<Connection>> dial(Url url);

/// Refuses a name or a value that would break out of its line.
Result<> check_headers(const Headers& headers);

std::unexpected<Error> fail_timed_out();

template <class T>
Task<Result<T>> within(Clock& clock, Duration limit, Task<Result<T>> task) {
  std::optional<Result<T>> outcome;
  // What a cancelled task says of its own failure is of no interest.
  if (!co_await with_timeout(clock, limit, velnor::detail::store_result(std::move(task), outcome))) {
    co_return fail_timed_out();
  }
  co_return std::move(*outcome);
}

}  // namespace velnor::net::detail
