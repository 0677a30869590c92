#include "base/async/runtime.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/impl/src.hpp>
#include <boost/asio/io_context.hpp>
#include <csignal>

#include "base/async/worker_pool.hpp"
#include "base/thread.hpp"

namespace velnor {
namespace {

/// Can drop its pending handlers early, while sockets and timers that others own may still be destroyed afterwards.
struct Context : boost::asio::io_context {
  using io_context::shutdown;
};

}  // namespace

struct Runtime::State {
  Context io;
  boost::asio::executor_work_guard<Context::executor_type> busy{io.get_executor()};
  WorkerPool blocking{"blocking", Runtime::kMostBlockingThreads};
  std::vector<std::jthread> threads;
};

Runtime::Runtime(std::size_t io_threads) : state_(std::make_unique<State>()) {
  std::signal(SIGPIPE, SIG_IGN);  // A peer that went away is an error of that one write.
  for (std::size_t i = 0; i < io_threads; ++i) {
    state_->threads.push_back(start_thread("io", [this](std::stop_token) { state_->io.run(); }));
  }
}

Runtime::~Runtime() { shutdown(); }

boost::asio::io_context& Runtime::io() { return state_->io; }

void Runtime::post_blocking(std::move_only_function<void()> job) { state_->blocking.post(std::move(job)); }

void Runtime::shutdown() {
  state_->io.stop();
  state_->threads.clear();
  state_->blocking.join();
  state_->io.shutdown();
}

}  // namespace velnor
