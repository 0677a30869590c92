#include "server/session/ticker.hpp"

namespace velnor::server {

void Ticker::set_running(bool running) {
  if (running == due_.has_value()) return;
  due_ = running ? std::optional(clock_.now()) : std::nullopt;
  timer_.reset();
}

bool Ticker::take_tick() {
  if (!due_) return false;
  const Instant now = clock_.now();
  if (now < *due_) return false;
  *due_ += ((now - *due_) / period_ + 1) * period_;
  timer_ = clock_.call_after(*due_ - now, wake_);
  return true;
}

}  // namespace velnor::server
