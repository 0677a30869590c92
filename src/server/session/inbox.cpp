#include "server/session/inbox.hpp"

namespace velnor::server {
namespace {

constexpr std::size_t kMaxDelivered = 16384;

template <class T>
std::optional<T> pop(std::deque<T>& queue) {
  if (queue.empty()) return std::nullopt;
  std::optional<T> first(std::move(queue.front()));
  queue.pop_front();
  return first;
}

}  // namespace

struct Mailer::Queues {
  std::deque<Task<>> posted;
  std::deque<protocol::ClientMessage> delivered;
  bool flooded = false;
  bool closed = false;
};

Mailer::Mailer() : queues_(std::make_shared<Guarded<Queues>>()) {}

void Mailer::post_turn(Task<> turn) const {
  if (const auto queues = queues_->lock(); !queues->closed) queues->posted.push_back(std::move(turn));
  arrived_.notify();
}

void Mailer::deliver(protocol::ClientMessage message) const {
  if (const auto queues = queues_->lock(); queues->delivered.size() == kMaxDelivered) {
    queues->flooded = true;
  } else if (!queues->closed) {
    queues->delivered.push_back(std::move(message));
  }
  arrived_.notify();
}

Inbox::Inbox() {
  add(Lane::features, [this] { return pop(mailer_.queues_->lock()->posted); });
}

Inbox::~Inbox() { mailer_.queues_->exchange({.closed = true}); }

void Inbox::add(Lane lane, Inlet inlet) { lanes_[std::to_underlying(lane)].push_back(std::move(inlet)); }

std::optional<Task<>> Inbox::take() {
  for (const Lane lane : {Lane::withdrawals, Lane::client, Lane::host_state, Lane::features}) {
    if (auto turn = take(lane)) return turn;
  }
  return std::nullopt;
}

std::optional<Task<>> Inbox::take(Lane lane) {
  auto& inlets = lanes_[std::to_underlying(lane)];
  for (auto inlet = inlets.begin(); inlet != inlets.end(); ++inlet) {
    if (auto turn = (*inlet)()) {
      if (lane == Lane::features) inlets.splice(inlets.end(), inlets, inlet);
      return turn;
    }
  }
  return std::nullopt;
}

std::function<void()> Inbox::waker() const {
  return [arrived = mailer_.arrived_] { arrived.notify(); };
}

std::optional<protocol::ClientMessage> Inbox::take_delivered() { return pop(mailer_.queues_->lock()->delivered); }

bool Inbox::flooded() const { return mailer_.queues_->lock()->flooded; }

}  // namespace velnor::server
