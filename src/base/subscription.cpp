#include "base/subscription.hpp"

#include <algorithm>
#include <utility>

namespace velnor {

Subscription::Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
  const Subscription old(std::exchange(cancel_, std::exchange(other.cancel_, nullptr)));
  return *this;
}

void Subscription::reset() {
  if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
}

bool CallGate::enter() {
  const std::lock_guard lock(mutex_);
  if (!closed_) callers_.push_back(std::this_thread::get_id());
  return !closed_;
}

void CallGate::Leave::operator()(CallGate* gate) const {
  const std::lock_guard lock(gate->mutex_);
  gate->callers_.erase(std::ranges::find(gate->callers_, std::this_thread::get_id()));
  gate->left_.notify_all();
}

void CallGate::close() {
  std::unique_lock lock(mutex_);
  closed_ = true;
  const auto is_this_thread = [](std::thread::id caller) { return caller == std::this_thread::get_id(); };
  left_.wait(lock, [&] { return std::ranges::all_of(callers_, is_this_thread); });
}

}  // namespace velnor
