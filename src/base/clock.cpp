#include "base/clock.hpp"

#include <map>

#include "base/guarded.hpp"
#include "base/thread.hpp"

namespace velnor {
namespace {

struct Timer {
  std::move_only_function<void()> callback;
  CallGate gate;
};

struct Timers {
  /// Timers due at the same instant run in the order in which they were added.
  using Key = std::pair<Instant, std::uint64_t>;
  std::map<Key, std::shared_ptr<Timer>> waiting;
  std::uint64_t added = 0;
};

std::shared_ptr<Timer> pop_due(Timers& timers, Instant now) {
  if (timers.waiting.empty() || timers.waiting.begin()->first.first > now) return nullptr;
  return std::move(timers.waiting.extract(timers.waiting.begin()).mapped());
}

}  // namespace

struct TimerQueue::State : Guarded<Timers> {};

TimerQueue::TimerQueue() : state_(std::make_shared<State>()) {}

Subscription TimerQueue::add(Instant due, std::move_only_function<void()> callback) {
  auto timer = std::make_shared<Timer>();
  timer->callback = std::move(callback);
  const auto timers = state_->lock();
  const Timers::Key key{due, timers->added++};
  timers->waiting.emplace(key, timer);
  return Subscription([state = state_, key, timer] {
    state->lock()->waiting.erase(key);
    timer->gate.close();
  });
}

Instant TimerQueue::next_due() const {
  const auto timers = state_->lock();
  return timers->waiting.empty() ? Instant::max() : timers->waiting.begin()->first.first;
}

std::size_t TimerQueue::size() const { return state_->lock()->waiting.size(); }

void TimerQueue::run_due(Instant now) {
  while (const auto timer = pop_due(*state_->lock(), now)) {
    timer->gate.call([&] { std::exchange(timer->callback, nullptr)(); });
  }
}

SystemClock::SystemClock() : thread_(start_thread("timers", [this](std::stop_token stop) { run(stop); })) {}

Instant SystemClock::now() const { return std::chrono::steady_clock::now(); }

WallTime SystemClock::wall() const { return std::chrono::system_clock::now(); }

Subscription SystemClock::call_after(Duration delay, std::move_only_function<void()> callback) {
  const std::lock_guard lock(mutex_);
  const Instant due = now() + delay;
  if (due < timers_.next_due()) added_.notify_one();
  return timers_.add(due, std::move(callback));
}

void SystemClock::run(std::stop_token stop) {
  while (!stop.stop_requested()) {
    timers_.run_due(now());
    std::unique_lock lock(mutex_);
    const Instant due = timers_.next_due();
    added_.wait_until(lock, stop, due, [&] { return timers_.next_due() < due; });
  }
}

}  // namespace velnor
