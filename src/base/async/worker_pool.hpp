#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velnor {

/// Runs jobs that block. It starts a thread whenever all are busy, up to a limit, so one stuck job delays no other.
/// With a limit of one, jobs run in order. Destroying it runs what is queued, then joins.
class WorkerPool {
 public:
  WorkerPool(std::string name, std::size_t max_threads) : name_(std::move(name)), max_threads_(max_threads) {}
  ~WorkerPool() { join(); }

  /// A job posted once `join` has begun is dropped.
  void post(std::move_only_function<void()> job);
  void join();

 private:
  void work();

  const std::string name_;
  const std::size_t max_threads_;
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::move_only_function<void()>> jobs_;
  std::size_t idle_ = 0;
  bool closed_ = false;
  std::vector<std::jthread> threads_;
};

}  // namespace velnor
