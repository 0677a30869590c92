#include "base/async/worker_pool.hpp"

#include <utility>

#include "base/thread.hpp"

namespace velnor {

void WorkerPool::post(std::move_only_function<void()> job) {
  const std::lock_guard lock(mutex_);
  if (closed_) return;
  jobs_.push_back(std::move(job));
  if (jobs_.size() > idle_ && threads_.size() < max_threads_) {
    threads_.push_back(start_thread(name_, [this](std::stop_token) { work(); }));
  }
  posted_.notify_one();
}

void WorkerPool::join() {
  std::unique_lock lock(mutex_);
  closed_ = true;
  posted_.notify_all();
  const auto joined_on_return = std::move(threads_);
  lock.unlock();
}

void WorkerPool::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    ++idle_;
    posted_.wait(lock, [this] { return closed_ || !jobs_.empty(); });
    --idle_;
    if (jobs_.empty()) return;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    std::exchange(job, nullptr)();
    lock.lock();
  }
}

}  // namespace velnor
