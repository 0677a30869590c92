#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace velnor {

/// Calls out to listeners in the order of the changes that they tell of, with no lock held while one runs. Queue each
/// call under the lock that orders the changes, and `run` once that lock is let go. The thread that finds no call
/// running runs all that are queued, others' too; so a listener that makes a change of its own (starts what was just
/// stopped) has it told after it returns, not inside itself. Any thread may call.
class InTurn {
 public:
  void queue(std::move_only_function<void()> call) {
    const std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }

  /// Returns at once while another call runs: its thread runs these too.
  void run() {
    std::unique_lock lock(mutex_);
    if (running_) return;
    running_ = true;
    while (!calls_.empty()) {
      auto call = std::move(calls_.front());
      calls_.pop_front();
      lock.unlock();
      call();
      lock.lock();
    }
    running_ = false;
  }

 private:
  std::mutex mutex_;
  std::deque<std::move_only_function<void()>> calls_;
  bool running_ = false;
};

}  // namespace velnor
