#include "net/support/blocking_socket.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "net/client.hpp"
#include "support/manual_clock.hpp"

namespace velnor::testing {

struct BlockingSocket::State {
  template <class T>
  T run(Task<T> task) {
    std::optional<T> result;
    asio::co_spawn(io, detail::store_result(std::move(task), result), [](std::exception_ptr) {});
    io.restart();
    while (!result) {
      if (io.run_one_for(kPatience) == 0) throw std::runtime_error("the server kept a WebSocket waiting");
    }
    return *std::move(result);
  }

  ManualClock clock;
  asio::io_context io{1};
  std::unique_ptr<net::WebSocket> socket;
};

BlockingSocket::BlockingSocket(const std::string& url) : state_(std::make_unique<State>()) {
  state_->socket = must(state_->run(net::connect_websocket(state_->clock, url)));
}

BlockingSocket::BlockingSocket(BlockingSocket&&) noexcept = default;
BlockingSocket& BlockingSocket::operator=(BlockingSocket&&) noexcept = default;
BlockingSocket::~BlockingSocket() = default;

bool BlockingSocket::send(std::string text) { return state_->run(state_->socket->send(std::move(text))).has_value(); }

std::optional<std::string> BlockingSocket::receive() {
  return state_->run(state_->socket->receive()).value_or(std::nullopt);
}

void BlockingSocket::drop() { state_->socket->abort(); }

}  // namespace velnor::testing
