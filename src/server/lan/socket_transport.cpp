#include "server/lan/socket_transport.hpp"

#include <boost/asio/steady_timer.hpp>
#include <deque>

#include "base/guarded.hpp"

namespace velnor::server {
namespace {

constexpr std::size_t kReadAheadBytes = 64 << 10;
constexpr Duration kFarewellTime = 3s;

/// Texts in order, and what they cost to keep.
class TextQueue {
 public:
  void push(std::string text) {
    bytes_ += cost(text);
    texts_.push_back(std::move(text));
  }

  std::optional<std::string> pop() {
    if (texts_.empty()) return std::nullopt;
    std::string text = std::move(texts_.front());
    texts_.pop_front();
    bytes_ -= cost(text);
    return text;
  }

  std::size_t bytes() const { return bytes_; }

 private:
  static std::size_t cost(const std::string& text) { return sizeof text + text.size(); }

  std::deque<std::string> texts_;
  std::size_t bytes_ = 0;
};

/// Shared by the transport and the two coroutines that move its texts. A resumed session is on another strand than
/// its socket, hence the lock.
struct Link {
  struct State {
    TextQueue inbound;
    TextQueue outbound;
    std::function<void()> wake = [] {};
    bool peer_gone = false;
    bool session_gone = false;
  };

  void wake_session() const {
    const auto wake = state.lock()->wake;
    wake();
  }

  std::unique_ptr<net::WebSocket> socket;
  Strand strand;
  Guarded<State> state;
  Notify may_read;
  Notify may_write;
};

Task<> read_all(std::shared_ptr<Link> link) {
  while (true) {
    auto text = co_await link->socket->receive();
    if (!text || !*text) break;
    if (const auto state = link->state.lock(); !state->session_gone) state->inbound.push(**std::move(text));
    link->wake_session();
    while (link->state.lock()->inbound.bytes() >= kReadAheadBytes) co_await link->may_read.wait();
  }
  link->state.lock()->peer_gone = true;
  link->wake_session();
}

Task<> write_all(std::shared_ptr<Link> link) {
  while (true) {
    std::optional<std::string> text;
    bool cleared = false;
    {
      const auto state = link->state.lock();
      const bool congested = state->outbound.bytes() >= kCongestedBytes;
      text = state->outbound.pop();
      if (!text && state->session_gone) break;
      cleared = congested && state->outbound.bytes() < kCongestedBytes;
    }
    if (cleared) link->wake_session();
    if (!text) {
      co_await link->may_write.wait();
    } else if (!co_await link->socket->send(*std::move(text))) {
      co_return link->socket->abort();
    }
  }
  co_await link->socket->close();
}

/// Drops the connection if the peer doesn't take its last texts, or doesn't answer the goodbye.
void limit_farewell(const std::shared_ptr<Link>& link) {
  auto timer = std::make_shared<asio::steady_timer>(link->strand, kFarewellTime);
  timer->async_wait([timer, weak = std::weak_ptr(link)](boost::system::error_code) {
    if (const auto lingering = weak.lock()) lingering->socket->abort();
  });
}

class SocketTransport final : public Transport {
 public:
  explicit SocketTransport(std::shared_ptr<Link> link) : link_(std::move(link)) {}

  ~SocketTransport() override {
    {
      const auto state = link_->state.lock();
      state->session_gone = true;
      state->inbound = {};
    }
    link_->may_read.notify();
    link_->may_write.notify();
    limit_farewell(link_);
  }

  void set_waker(std::function<void()> wake) override { link_->state.lock()->wake = std::move(wake); }

  std::optional<std::string> try_receive() override {
    const auto state = link_->state.lock();
    if (state->inbound.bytes() >= kReadAheadBytes) link_->may_read.notify();
    return state->inbound.pop();
  }

  bool ended() const override {
    const auto state = link_->state.lock();
    return state->peer_gone && state->inbound.bytes() == 0;
  }

  /// A socket that fails ends the transport, and it is for the session to decide whether that is its own end.
  bool send(std::string text) override {
    link_->state.lock()->outbound.push(std::move(text));
    link_->may_write.notify();
    return true;
  }

  std::size_t backlog() const override { return link_->state.lock()->outbound.bytes(); }

 private:
  std::shared_ptr<Link> link_;
};

}  // namespace

std::unique_ptr<Transport> socket_transport(std::unique_ptr<net::WebSocket> socket, const Strand& strand) {
  const auto link = std::make_shared<Link>(std::move(socket), strand);
  spawn(strand, read_all(link));
  spawn(strand, write_all(link));
  return std::make_unique<SocketTransport>(link);
}

}  // namespace velnor::server
