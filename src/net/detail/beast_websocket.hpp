#pragma once

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "net/websocket.hpp"

namespace velnor::net::detail {

/// Without compression, and without Beast's own timers, which would tie the socket to one strand.
template <class Stream>
using WebSocketStream = boost::beast::websocket::stream<Stream, false>;

/// A `WebSocket` over a stream whose handshake is done.
template <class Stream>
class BeastWebSocket final : public WebSocket {
 public:
  explicit BeastWebSocket(WebSocketStream<Stream> stream) : stream_(std::move(stream)) { stream_.auto_fragment(false); }

  Task<Result<std::optional<std::string>>> receive() override {
    while (true) {
      std::string message;
      auto buffer = asio::dynamic_buffer(message);
      do {
        const auto [error, size] = co_await stream_.async_read_some(buffer, kReadBytes, kAwait);
        if (is_end(error)) co_return std::nullopt;
        CO_TRY(checked(error));
      } while (!stream_.is_message_done());
      if (stream_.got_text()) co_return message;
    }
  }

  Task<Result<>> send(std::string text) override {
    const auto [error, size] = co_await stream_.async_write(asio::buffer(text), kAwait);
    co_return checked(error);
  }

  Task<Result<>> ping(std::string payload) override {
    const auto [error] = co_await stream_.async_ping(boost::beast::websocket::ping_data(payload), kAwait);
    co_return checked(error);
  }

  Task<> close() override { co_await stream_.async_close(boost::beast::websocket::close_code::none, kAwait); }

  void abort() override { boost::beast::close_socket(boost::beast::get_lowest_layer(stream_)); }

 private:
  static constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
  /// Reading a message whole would set aside all that its header announces, before any of it has come.
  static constexpr std::size_t kReadBytes = 64 << 10;

  static bool is_end(const boost::system::error_code& error) {
    return error == boost::beast::websocket::error::closed || error == asio::error::eof ||
           error == asio::ssl::error::stream_truncated;
  }

  static Result<> checked(const boost::system::error_code& error) {
    if (error) return fail("{}", error.message());
    return {};
  }

  WebSocketStream<Stream> stream_;
};

}  // namespace velnor::net::detail
