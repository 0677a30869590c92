#include "cloud/relay/switchboard.hpp"

#include <atomic>

#include "base/async/mailbox.hpp"
#include "base/signal.hpp"

namespace velnor::cloud {

/// What one session shares with the switchboard. A peer that leaves and joins again gets a new line, which is how late
/// word from its old session is told apart.
struct Switchboard::Line {
  void wake() const { waker.copy()(); }

  const std::string peer;
  Mailbox<std::string> inbound;
  std::atomic<bool> closed = false;
  std::atomic<std::size_t> backlog = 0;
  Guarded<std::function<void()>> waker{[] {}};
};

struct Switchboard::Outbox {
  struct News {
    std::shared_ptr<Line> line;
    std::optional<std::string> payload;  // Empty when the session has ended.
  };

  void post(News news) {
    queue.push(std::move(news));
    posted.emit();
  }

  Mailbox<News> queue;
  Signal<> posted;
};

class Switchboard::Transport final : public server::Transport {
 public:
  Transport(std::shared_ptr<Line> line, std::shared_ptr<Outbox> outbox)
      : line_(std::move(line)), outbox_(std::move(outbox)) {}
  ~Transport() override { outbox_->post({line_, std::nullopt}); }

  void set_waker(std::function<void()> wake) override {
    line_->waker.exchange(std::move(wake));
    line_->wake();  // For what came before the session had started.
  }

  std::optional<std::string> try_receive() override { return line_->inbound.try_pop(); }
  bool ended() const override { return line_->closed && line_->inbound.size() == 0; }
  std::size_t backlog() const override { return line_->backlog; }

  bool send(std::string text) override {
    if (line_->closed) return true;  // The session finds out by itself that it is over.
    line_->backlog += text.size();
    outbox_->post({line_, std::move(text)});
    return true;
  }

 private:
  const std::shared_ptr<Line> line_;
  const std::shared_ptr<Outbox> outbox_;
};

Switchboard::Switchboard(StartSession start_session)
    : start_session_(std::move(start_session)), outbox_(std::make_shared<Outbox>()) {}

std::set<std::string> Switchboard::peers() const {
  std::set<std::string> peers;
  for (const auto& [peer, line] : lines_) peers.insert(peer);
  return peers;
}

void Switchboard::open(const std::string& peer, protocol::IceServers ice_servers) {
  const auto& line = lines_[peer] = std::make_shared<Line>(peer);
  start_session_(std::make_unique<Transport>(line, outbox_), std::move(ice_servers));
}

bool Switchboard::deliver(const std::string& peer, std::string payload) {
  const auto entry = lines_.find(peer);
  if (entry == lines_.end()) return false;
  entry->second->inbound.push(std::move(payload));
  entry->second->wake();
  return true;
}

bool Switchboard::close(const std::string& peer) {
  const auto entry = lines_.extract(peer);
  if (!entry) return false;
  entry.mapped()->closed = true;
  entry.mapped()->wake();
  return true;
}

void Switchboard::close_all() {
  for (const std::string& peer : peers()) close(peer);
}

std::optional<protocol::HostToBroker> Switchboard::next_envelope() {
  while (auto news = outbox_->queue.try_pop()) {
    Line& line = *news->line;
    const std::size_t size = news->payload ? news->payload->size() : 0;
    if (line.backlog.fetch_sub(size) >= server::kCongestedBytes) line.wake();
    if (line.closed) continue;
    if (news->payload) return protocol::broker::Signal{line.peer, std::move(*news->payload)};
    close(line.peer);
    return protocol::broker::DropPeer{line.peer};
  }
  return std::nullopt;
}

Subscription Switchboard::on_news(std::function<void()> wake) const { return outbox_->posted.connect(std::move(wake)); }

}  // namespace velnor::cloud
