#include "net/server/http_server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "base/logging.hpp"
#include "base/utility.hpp"
#include "net/detail/beast_websocket.hpp"

namespace velnor::net {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using Socket = asio::ip::tcp::socket;
using RawRequest = http::request<http::string_body>;

constexpr logging::Logger kLog{"velnor::net"};
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);

constexpr std::uint32_t kMaxHeaderBytes = 64 << 10;
constexpr Duration kRequestTime = 60s;
constexpr Duration kAnswerTime = 120s;
constexpr Duration kLingerTime = 2s;
constexpr Duration kAcceptPause = 10ms;

/// The status for a request that could not be read, if there is still someone to tell.
std::optional<int> status_for(const beast::error_code& error) {
  if (error == http::error::body_limit) return 413;
  if (error == http::error::header_limit) return 431;
  if (error == http::error::end_of_stream || error == http::error::partial_message) return std::nullopt;
  if (error.category() == make_error_code(http::error::bad_target).category()) return 400;
  return std::nullopt;
}

std::optional<Response> handshake_refusal(const RawRequest& request) {
  if (request.method() != http::verb::get) return Response{405, {{"Allow", "GET"}}};
  if (request.version() < 11) return text_response(426, "A WebSocket needs HTTP/1.1");
  const bool valid = websocket::is_upgrade(request) && request[http::field::sec_websocket_version] == "13" &&
                     !request[http::field::sec_websocket_key].empty();
  if (!valid) return text_response(400, "Expected a WebSocket handshake");
  return std::nullopt;
}

/// Takes the body; the header stays, for the handshake that may follow.
Request take_request(RawRequest& raw, const Endpoint& local) {
  const std::string_view target = raw.target();
  const std::size_t mark = target.find('?');
  Request request{.method = std::string(raw.method_string()),
                  .path = std::string(target.substr(0, mark)),
                  .query = std::string(mark == target.npos ? "" : target.substr(mark + 1)),
                  .body = std::move(raw.body()),
                  .local = local};
  for (const auto& field : raw) request.headers.emplace_back(field.name_string(), field.value());
  return request;
}

/// Answers one connection's requests in turn, until it closes or becomes a WebSocket.
class Connection {
 public:
  Connection(Socket socket, Endpoint local) : stream_(std::move(socket)), local_(std::move(local)) {}

  Task<> serve(const Router& router) {
    while (auto request = co_await read()) {
      Answer answer = co_await router.answer(take_request(*request, local_));
      if (auto* upgrade = std::get_if<Upgrade>(&answer)) {
        auto refusal = handshake_refusal(*request);
        if (!refusal) co_return co_await hand_over(*std::move(request), std::move(*upgrade));
        answer = *std::move(refusal);
      }
      if (auto* streamed = std::get_if<Streamed>(&answer)) {
        co_await stream(std::move(*streamed), *request);
        break;
      }
      if (!co_await write(std::get<Response>(std::move(answer)), *request) || !request->keep_alive()) break;
    }
    co_await linger();
  }

 private:
  Task<std::optional<RawRequest>> read() {
    http::request_parser<http::string_body> parser;
    parser.header_limit(kMaxHeaderBytes);
    parser.body_limit(HttpServer::kMaxBodyBytes);
    stream_.expires_after(kRequestTime);

    beast::error_code error = std::get<0>(co_await http::async_read_header(stream_, buffer_, parser, kAwait));
    if (!error && beast::iequals(parser.get()[http::field::expect], "100-continue")) {
      co_await write(Response{100}, parser.get());
    }
    if (!error) error = std::get<0>(co_await http::async_read(stream_, buffer_, parser, kAwait));
    if (!error) co_return parser.release();

    if (const auto status = status_for(error)) {
      RawRequest unread;
      unread.keep_alive(false);
      co_await write(text_response(*status, error.message()), unread);
    }
    co_return std::nullopt;
  }

  Task<bool> write(Response response, const RawRequest& request) {
    http::response<http::string_body> raw(static_cast<http::status>(response.status), request.version());
    for (const auto& [name, value] : response.headers) raw.insert(name, value);
    raw.keep_alive(request.keep_alive());
    if (response.status >= 200 && response.status != 204 && response.status != 304) {
      raw.content_length(response.body.size());
      if (request.method() != http::verb::head) raw.body() = std::move(response.body);
    }
    stream_.expires_after(kAnswerTime);
    co_return !std::get<0>(co_await http::async_write(stream_, raw, kAwait));
  }

  /// Sends chunks until the feed ends or the peer stops taking them. The connection closes afterwards.
  Task<> stream(Streamed answer, const RawRequest& request) {
    http::response<http::empty_body> raw(static_cast<http::status>(answer.status), request.version());
    for (const auto& [name, value] : answer.headers) raw.insert(name, value);
    raw.keep_alive(false);
    raw.chunked(true);
    http::response_serializer<http::empty_body> head(raw);
    stream_.expires_after(kAnswerTime);
    if (std::get<0>(co_await http::async_write_header(stream_, head, kAwait))) co_return;
    while (auto chunk = co_await answer.next()) {
      if (chunk->empty()) continue;
      stream_.expires_after(kAnswerTime);
      if (std::get<0>(co_await asio::async_write(stream_, http::make_chunk(asio::buffer(*chunk)), kAwait))) co_return;
    }
    stream_.expires_after(kAnswerTime);
    co_await asio::async_write(stream_, http::make_chunk_last(), kAwait);
  }

  /// Closing on unread input resets the connection, and the peer may then lose the answer that it was just sent.
  Task<> linger() {
    beast::error_code error;
    stream_.socket().shutdown(Socket::shutdown_send, error);
    stream_.expires_after(kLingerTime);
    buffer_.clear();
    while (!error) error = std::get<0>(co_await stream_.async_read_some(buffer_.prepare(16 << 10), kAwait));
  }

  Task<> hand_over(RawRequest request, Upgrade upgrade) {
    detail::WebSocketStream<Socket> socket(stream_.release_socket());
    socket.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& response) { response.set(http::field::server, "Velnor"); }));
    socket.read_message_max(HttpServer::kMaxMessageBytes);
    if (std::get<0>(co_await socket.async_accept(request, kAwait))) co_return;
    upgrade(std::make_unique<detail::BeastWebSocket<Socket>>(std::move(socket)), co_await asio::this_coro::executor);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  Endpoint local_;
};

}  // namespace

HttpServer::HttpServer(Runtime& runtime, Listener listener, Router router, Filter filter)
    : runtime_(runtime), listener_(std::move(listener)), router_(std::move(router)), filter_(std::move(filter)) {
  tasks_.spawn(make_strand(runtime_), accept_all());
}

Task<> HttpServer::accept_all() {
  const Strand strand = co_await asio::this_coro::executor;
  asio::posix::stream_descriptor incoming(strand, listener_.fd());
  const ScopeExit stays_the_listeners([&] { incoming.release(); });
  asio::steady_timer pause(strand);
  while (true) {
    co_await incoming.async_wait(incoming.wait_read, asio::use_awaitable);
    auto accepted = listener_.accept();
    for (; accepted && *accepted; accepted = listener_.accept()) {
      tasks_.spawn(make_strand(runtime_), serve(**std::move(accepted)));
    }
    if (!accepted) {
      kLog.warn("accept error: {}", accepted.error());
      pause.expires_after(kAcceptPause);
      co_await pause.async_wait(asio::use_awaitable);
    }
  }
}

Task<> HttpServer::serve(Accepted connection) {
  if (filter_) {
    auto ask = [filter = filter_, local = connection.local, peer = connection.peer] { return filter(local, peer); };
    if (!co_await run_blocking(runtime_, std::move(ask))) co_return;
  }
  Socket socket(co_await asio::this_coro::executor, asio::ip::tcp::v4(), connection.socket.release());
  co_await Connection(std::move(socket), connection.local).serve(router_);
}

}  // namespace velnor::net
