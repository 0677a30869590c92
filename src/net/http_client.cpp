#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "net/client.hpp"
#include "net/detail/dial.hpp"

namespace velnor::net {
namespace {

namespace http = boost::beast::http;

constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
constexpr int kMaxRedirects = 10;
constexpr std::size_t kReadBytes = 64 << 10;

/// Takes the body out of `request`.
http::request<http::string_body> to_message(const Url& url, ClientRequest& request) {
  http::request<http::string_body> message;
  message.method_string(request.method);
  message.target(url.target());
  for (const auto& [name, value] : request.headers) message.insert(name, value);
  if (!message.count(http::field::host)) message.set(http::field::host, url.authority());
  if (!message.count(http::field::user_agent)) message.set(http::field::user_agent, "Velnor");
  if (!message.count(http::field::connection)) message.keep_alive(false);
  message.body() = std::move(request.body);
  message.prepare_payload();
  return message;
}

template <class Stream>
Task<Result<Response>> read_response(Stream& stream, const ClientRequest& request) {
  boost::beast::flat_buffer buffer;
  buffer.reserve(kReadBytes);
  while (true) {
    http::response_parser<http::string_body> parser;
    parser.header_limit(kReadBytes);
    parser.body_limit(request.max_response_bytes);
    parser.skip(request.method == "HEAD");
    // The head first: in one read with the body, Beast overlooks a length above the limit.
    auto [error, size] = co_await http::async_read_header(stream, buffer, parser, kAwait);
    if (!error) std::tie(error, size) = co_await http::async_read(stream, buffer, parser, kAwait);

    const bool has_status = parser.is_header_done() || error == http::error::body_limit;
    if (error && !(has_status && request.status_suffices)) co_return fail("{}", error.message());

    Response response{.status = static_cast<int>(parser.get().result_int())};
    const bool interim = response.status < 200 && response.status != 101;
    if (interim && !error) continue;
    for (const auto& field : parser.get()) response.headers.emplace_back(field.name_string(), field.value());
    if (!error) response.body = std::move(parser.get().body());
    co_return response;
  }
}

template <class Stream>
Task<Result<Response>> exchange_on(Stream& stream, const Url& url, ClientRequest& request) {
  const auto message = to_message(url, request);
  const auto [error, size] = co_await http::async_write(stream, message, kAwait);
  // A server that refuses a body may hang up before the end of it, having said why.
  auto response = co_await read_response(stream, request);
  if (error && (!response || response->ok())) co_return fail("{}", error.message());
  co_return response;
}

Task<Result<Response>> exchange(const Url& url, ClientRequest& request) {
  if (!url.is_http()) co_return fail("unsupported scheme {}", url.scheme);
  CO_TRY(detail::check_headers(request.headers));
  auto connection = CO_TRY(co_await detail::dial(url));
  co_return co_await std::visit([&](auto& stream) { return exchange_on(stream, url, request); }, connection);
}

std::optional<std::string_view> redirect_of(const Response& response) {
  const int status = response.status;
  if ((status < 301 || status > 303) && status != 307 && status != 308) return std::nullopt;
  return find_header(response.headers, "Location");
}

Task<Result<Response>> follow(ClientRequest request) {
  Url url = CO_TRY(Url::parse(request.url));
  for (int redirects = 0; redirects <= kMaxRedirects; ++redirects) {
    Response response = CO_TRY(co_await exchange(url, request));
    const auto location = redirect_of(response);
    if (!request.follow_redirects || !location) co_return response;

    Url next = CO_TRY(url.resolve(*location), "bad redirect");
    if (url.is_secure() && !next.is_secure()) co_return fail("redirected away from TLS");
    url = std::move(next);
    request.method = "GET";
    request.headers.clear();
  }
  co_return fail("too many redirects");
}

}  // namespace

Task<Result<Response>> fetch(Clock& clock, ClientRequest request) {
  const Duration limit = request.time_limit;
  return detail::within(clock, limit, follow(std::move(request)));
}

Result<Response> fetch_blocking(ClientRequest request) {
  asio::io_context io;
  SystemClock clock;
  Result<Response> outcome = fail("the request was abandoned");
  asio::co_spawn(io, fetch(clock, std::move(request)), [&](std::exception_ptr escaped, Result<Response> result) {
    if (!escaped) outcome = std::move(result);
  });
  io.run();
  return outcome;
}

}  // namespace velnor::net
