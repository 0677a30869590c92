#include "net/support/stand_in.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <map>

#include "base/async/mailbox.hpp"
#include "net/detail/beast_websocket.hpp"
#include "net/detail/dial.hpp"

namespace velnor::testing {
namespace {

namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using asio::ip::tcp;

constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);

StandIn::Request to_request(const http::request<http::string_body>& message) {
  const std::string_view target = message.target();
  const std::size_t path_size = std::min(target.find('?'), target.size());
  StandIn::Request request{
      .route = fmt::format("{} {}", std::string_view(message.method_string()), target.substr(0, path_size)),
      .query = std::string(target.substr(std::min(path_size + 1, target.size()))),
      .body = message.body()};
  for (const auto& field : message) request.headers.emplace_back(field.name_string(), field.value());
  return request;
}

http::response<http::string_body> to_message(net::Response response) {
  http::response<http::string_body> message;
  message.result(static_cast<unsigned>(response.status));
  message.content_length(response.body.size());
  for (const auto& [name, value] : response.headers) message.set(name, value);
  message.body() = std::move(response.body);
  return message;
}

Task<> write_all(std::shared_ptr<net::WebSocket> socket, Mailbox<std::string> outgoing) {
  while (auto text = co_await outgoing.pop()) std::ignore = co_await socket->send(std::move(*text));
  socket->abort();
}

}  // namespace

class StandIn::Server {
 public:
  struct Records {
    std::map<std::string, std::optional<net::Response>> orders;  // No response stalls.
    std::vector<Request> requests;
    std::vector<std::string> control_frames;
    std::size_t open_sockets = 0;
    Mailbox<std::string> outgoing;
  };

  explicit Server(const std::optional<Certificate>& certificate) {
    if (certificate) {
      tls_.emplace(asio::ssl::context::tls_server);
      tls_->use_certificate_chain(asio::buffer(certificate->pem));
      tls_->use_private_key(asio::buffer(certificate->key), asio::ssl::context::pem);
    }
    tcp::acceptor acceptor(strand_, {asio::ip::address_v4::loopback(), 0});
    origin = fmt::format("{}://127.0.0.1:{}", tls_ ? "https" : "http", acceptor.local_endpoint().port());
    spawn(strand_, accept(std::move(acceptor)));
  }
  ~Server() { runtime_.shutdown(); }

  std::string origin;
  Guarded<Records> records;
  Mailbox<std::string> incoming;

 private:
  Task<> accept(tcp::acceptor acceptor) {
    while (true) {
      tcp::socket socket = co_await acceptor.async_accept(asio::use_awaitable);
      spawn(strand_, tls_ ? serve_tls({std::move(socket), *tls_}) : serve(std::move(socket)));
    }
  }

  Task<> serve_tls(net::detail::TlsStream stream) {
    const auto [error] = co_await stream.async_handshake(asio::ssl::stream_base::server, kAwait);
    if (!error) co_await serve(std::move(stream));
  }

  template <class Stream>
  Task<> serve(Stream stream) {
    boost::beast::flat_buffer buffer;
    http::request_parser<http::string_body> parser;
    parser.body_limit(boost::none);
    if (const auto [error, size] = co_await http::async_read(stream, buffer, parser, kAwait); error) co_return;

    std::optional<net::Response> response = net::Response{.status = 404};
    bool upgrade = websocket::is_upgrade(parser.get());
    {
      const auto state = records.lock();
      state->requests.push_back(to_request(parser.get()));
      if (const auto order = state->orders.find(state->requests.back().route); order != state->orders.end()) {
        response = order->second;
        upgrade = false;
      }
    }
    if (upgrade) co_return co_await converse(std::move(stream), parser.release());
    if (!response) co_return co_await Notify().wait();
    const auto message = to_message(std::move(*response));
    co_await http::async_write(stream, message, kAwait);
  }

  template <class Stream>
  Task<> converse(Stream connection, http::request<http::string_body> handshake) {
    net::detail::WebSocketStream<Stream> stream(std::move(connection));
    stream.control_callback([this](websocket::frame_type type, std::string_view payload) {
      records.lock()->control_frames.push_back(type == websocket::frame_type::ping ? fmt::format("ping {}", payload)
                                                                                   : "close");
    });
    const Mailbox<std::string> outgoing;
    records.lock()->outgoing = outgoing;
    co_await stream.async_accept(handshake, kAwait);

    const auto socket = std::make_shared<net::detail::BeastWebSocket<Stream>>(std::move(stream));
    spawn(strand_, write_all(socket, outgoing));
    ++records.lock()->open_sockets;
    while (auto text = (co_await socket->receive()).value_or(std::nullopt)) incoming.push(std::move(*text));
    --records.lock()->open_sockets;
    outgoing.close();
  }

  std::optional<asio::ssl::context> tls_;
  Runtime runtime_{1};
  Strand strand_ = make_strand(runtime_);
};

StandIn::StandIn(const std::optional<Certificate>& certificate) : server_(std::make_unique<Server>(certificate)) {}
StandIn::~StandIn() = default;

std::string StandIn::origin() const { return server_->origin; }

void StandIn::answer(std::string route, net::Response response) {
  server_->records.lock()->orders[std::move(route)] = std::move(response);
}

void StandIn::answer(std::string route, int status, std::string body) {
  answer(std::move(route), {.status = status, .body = std::move(body)});
}

void StandIn::stall(std::string route) { server_->records.lock()->orders[std::move(route)].reset(); }

void StandIn::forget(const std::string& route) { server_->records.lock()->orders.erase(route); }

std::vector<StandIn::Request> StandIn::requests(std::string_view route) const {
  auto requests = server_->records.lock()->requests;
  std::erase_if(requests, [&](const Request& request) { return !route.empty() && request.route != route; });
  return requests;
}

void StandIn::send(std::string text) { server_->records.lock()->outgoing.push(std::move(text)); }

void StandIn::hang_up() { server_->records.lock()->outgoing.close(); }

std::size_t StandIn::open_sockets() const { return server_->records.lock()->open_sockets; }

std::optional<std::string> StandIn::take_message() { return server_->incoming.try_pop(); }

std::vector<std::string> StandIn::control_frames() const { return server_->records.lock()->control_frames; }

}  // namespace velnor::testing
