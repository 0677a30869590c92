#include "server/support/relay_client.hpp"

#include <deque>

#include "server/transport.hpp"

namespace velnor::testing {
namespace {

std::optional<std::string> take_first(std::deque<std::string>& queue) {
  if (queue.empty()) return std::nullopt;
  std::string text = std::move(queue.front());
  queue.pop_front();
  return text;
}

}  // namespace

struct RelayClient::Queues {
  std::deque<std::string> to_host;
  std::deque<std::string> to_client;
  std::function<void()> wake_host = [] {};
};

class RelayClient::HostEnd final : public server::Transport {
 public:
  explicit HostEnd(std::shared_ptr<Guarded<Queues>> queues) : queues_(std::move(queues)) {}

  void set_waker(std::function<void()> wake) override { queues_->lock()->wake_host = std::move(wake); }
  std::optional<std::string> try_receive() override { return take_first(queues_->lock()->to_host); }
  bool ended() const override { return false; }
  std::size_t backlog() const override { return 0; }
  bool send(std::string text) override {
    queues_->lock()->to_client.push_back(std::move(text));
    return true;
  }

 private:
  std::shared_ptr<Guarded<Queues>> queues_;
};

RelayClient::RelayClient(server::Sessions& sessions, protocol::IceServers ice)
    : queues_(std::make_shared<Guarded<Queues>>()) {
  sessions.run_broker_session(std::make_unique<HostEnd>(queues_), std::move(ice));
}

void RelayClient::send_text(std::string text) {
  queues_->lock()->to_host.push_back(std::move(text));
  const auto wake = queues_->lock()->wake_host;
  wake();
}

json::Value RelayClient::expect(std::string_view type) {
  json::Value message;
  const bool found = eventually([&] {
    while (const auto text = take_first(queues_->lock()->to_client)) {
      if (message = parse_json(*text); message["type"] == type) return true;
    }
    return false;
  });
  if (!found) throw std::runtime_error(fmt::format("no {} came over the relay", type));
  return message;
}

}  // namespace velnor::testing
