#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "base/result.hpp"
#include "base/thread.hpp"

namespace velnor {

/// One named thread that handles items one at a time, in the order they came, from any number of producers. The thread
/// starts with the first item. Ending the queue wakes it and joins it: an item in hand is finished (its handler sees
/// the stop request), those still waiting are dropped.
template <class Item>
class WorkQueue {
 public:
  using Handler = std::move_only_function<void(Item&, std::stop_token)>;

  /// `on_start` runs first on the new thread.
  WorkQueue(std::string name, Handler handle, std::move_only_function<void()> on_start = {})
      : name_(std::move(name)), handle_(std::move(handle)), on_start_(std::move(on_start)) {}
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;
  ~WorkQueue() {
    std::jthread thread;
    {
      const std::lock_guard lock(mutex_);
      thread = std::move(thread_);
      closed_ = true;
    }
    // The wait below is woken by the stop request; the join happens when `thread` goes.
    thread.request_stop();
  }

  /// Never waits for the work. Fails only when the thread can't be started, and the item is then dropped.
  Result<> push(Item item) {
    const std::lock_guard lock(mutex_);
    if (closed_) return fail("{} has ended", name_);
    if (!thread_.joinable()) {
      try {
        thread_ = start_thread(name_, [this](std::stop_token stop) { run(stop); });
      } catch (const std::system_error& error) {
        return fail("{}", error.what());
      }
    }
    items_.push_back(std::move(item));
    ready_.notify_one();
    return {};
  }

 private:
  void run(std::stop_token stop) {
    if (on_start_) on_start_();
    while (true) {
      std::unique_lock lock(mutex_);
      if (!ready_.wait(lock, stop, [this] { return !items_.empty(); })) return;
      Item item = std::move(items_.front());
      items_.pop_front();
      lock.unlock();
      handle_(item, stop);
    }
  }

  const std::string name_;
  Handler handle_;
  std::move_only_function<void()> on_start_;
  std::mutex mutex_;
  std::condition_variable_any ready_;
  std::deque<Item> items_;
  bool closed_ = false;
  std::jthread thread_;
};

}  // namespace velnor
