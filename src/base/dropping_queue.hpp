#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "base/clock.hpp"

namespace velnor {

/// Hands live media from a producer to one consumer thread. When the consumer falls behind, the oldest item is dropped:
/// a late picture or sound is worse than none.
template <class T>
class DroppingQueue {
 public:
  explicit DroppingQueue(std::size_t capacity) : capacity_(capacity) {}

  /// Never blocks. Does nothing once the queue is closed.
  void push(T item) {
    {
      const std::scoped_lock lock(mutex_);
      if (closed_) return;
      if (items_.size() == capacity_) items_.pop_front();
      items_.push_back(std::move(item));
    }
    changed_.notify_one();
  }

  /// Waits for the oldest item. Nothing at the deadline, or once the queue is closed and empty.
  std::optional<T> pop(Instant deadline = Instant::max()) {
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, deadline, [this] { return closed_ || !items_.empty(); });
    if (items_.empty()) return std::nullopt;
    std::optional<T> item(std::move(items_.front()));
    items_.pop_front();
    return item;
  }

  void close() {
    {
      const std::scoped_lock lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }

 private:
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<T> items_;
  bool closed_ = false;
};

}  // namespace velnor
