#include <boost/beast/websocket/ssl.hpp>

#include "net/client.hpp"
#include "net/detail/beast_websocket.hpp"
#include "net/detail/dial.hpp"

namespace velnor::net {
namespace {

namespace websocket = boost::beast::websocket;

template <class Stream>
Task<Result<std::unique_ptr<WebSocket>>> upgrade(Stream connected, Url url, Headers headers) {
  detail::WebSocketStream<Stream> stream(std::move(connected));
  stream.set_option(websocket::stream_base::decorator([headers](websocket::request_type& request) {
    request.set(boost::beast::http::field::user_agent, "Velnor");
    for (const auto& [name, value] : headers) request.set(name, value);
  }));

  websocket::response_type response;
  const std::string authority = url.authority();
  const std::string target = url.target();
  const auto [error] =
      co_await stream.async_handshake(response, authority, target, asio::as_tuple(asio::use_awaitable));
  if (error == websocket::error::upgrade_declined) {
    co_return fail("the server answered {}", status_text(static_cast<int>(response.result_int())));
  }
  if (error) co_return fail("{}", error.message());
  co_return std::make_unique<detail::BeastWebSocket<Stream>>(std::move(stream));
}

Task<Result<std::unique_ptr<WebSocket>>> open(std::string address, Headers headers) {
  const Url url = CO_TRY(Url::parse(address));
  if (url.scheme != "ws" && url.scheme != "wss") co_return fail("unsupported scheme {}", url.scheme);
  CO_TRY(detail::check_headers(headers));
  auto connection = CO_TRY(co_await detail::dial(url));
  co_return co_await std::visit([&](auto& stream) { return upgrade(std::move(stream), url, headers); }, connection);
}

}  // namespace

Task<Result<std::unique_ptr<WebSocket>>> connect_websocket(Clock& clock, std::string url, Headers headers,
                                                           Duration time_limit) {
  return detail::within(clock, time_limit, open(std::move(url), std::move(headers)));
}

}  // namespace velnor::net
