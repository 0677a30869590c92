#pragma once

#include <deque>
#include <optional>

#include "base/async/task.hpp"
#include "base/guarded.hpp"

namespace velnor {

/// A queue that any thread fills and one coroutine reads. Copies share one queue.
template <class T>
class Mailbox {
 public:
  /// Never blocks. False, and the item is dropped, once the mailbox is closed.
  bool push(T item) const {
    {
      const auto queue = queue_->lock();
      if (queue->closed) return false;
      queue->items.push_back(std::move(item));
    }
    changed_.notify();
    return true;
  }

  /// What is queued can still be read.
  void close() const {
    queue_->lock()->closed = true;
    changed_.notify();
  }

  std::optional<T> try_pop() const {
    const auto queue = queue_->lock();
    if (queue->items.empty()) return std::nullopt;
    std::optional<T> item(std::move(queue->items.front()));
    queue->items.pop_front();
    return item;
  }

  /// Empty once the mailbox is closed and drained.
  Task<std::optional<T>> pop() const {
    while (true) {
      const bool closed = queue_->lock()->closed;
      if (auto item = try_pop(); item || closed) co_return item;
      co_await changed_.wait();
    }
  }

  std::size_t size() const { return queue_->lock()->items.size(); }

 private:
  struct Queue {
    std::deque<T> items;
    bool closed = false;
  };

  std::shared_ptr<Guarded<Queue>> queue_ = std::make_shared<Guarded<Queue>>();
  Notify changed_;
};

}  // namespace velnor
