#include "base/thread.hpp"

#include <pthread.h>

#include <condition_variable>
#include <mutex>

namespace velnor {

std::jthread start_thread(std::string name, std::move_only_function<void(std::stop_token)> body) {
  constexpr std::size_t kMaxName = 15;
  return std::jthread([name = name.substr(0, kMaxName), body = std::move(body)](std::stop_token stop) mutable {
    ::pthread_setname_np(::pthread_self(), name.c_str());
    body(std::move(stop));
  });
}

bool sleep_unless_stopped(std::stop_token stop, std::chrono::steady_clock::duration duration) {
  std::mutex mutex;
  std::unique_lock lock(mutex);
  std::condition_variable_any().wait_for(lock, stop, duration, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace velnor
