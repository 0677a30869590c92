#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace boost::asio {
class io_context;
}

namespace velnor {

/// The threads that carry sockets and coroutines, and the pool for calls that block. This header is free of Asio;
/// coroutines are in `task.hpp`.
class Runtime {
 public:
  /// The calls that may block at once; more wait for a thread of these to be free.
  static constexpr std::size_t kMostBlockingThreads = 64;

  explicit Runtime(std::size_t io_threads = 2);
  ~Runtime();

  boost::asio::io_context& io();
  void post_blocking(std::move_only_function<void()> job);

  /// Stops the I/O threads, finishes the blocking jobs and destroys every suspended coroutine. The owner calls this
  /// while all that those refer to is still alive, and from none of the runtime's own threads.
  void shutdown();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace velnor
